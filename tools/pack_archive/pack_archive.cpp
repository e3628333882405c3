// Packs folders into a ZIP archive, every entry under one prefix; used at
// build time to make the skin archive. Usage:
//   pack_archive OUT.zip PREFIX DIR [DIR...]
// Entries are sorted and stamped with a fixed date, so equal inputs give an
// equal archive. Files named CMakeLists.txt are skipped.
#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: pack_archive OUT.zip PREFIX DIR [DIR...]\n";
    return 2;
  }
  const std::string out = argv[1];
  const std::string prefix = argv[2];
  std::map<std::string, fs::path> entries;  // later folders override earlier ones
  for (int i = 3; i < argc; ++i) {
    fs::path root = argv[i];
    if (!fs::is_directory(root)) continue;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (!item.is_regular_file() || item.path().filename() == "CMakeLists.txt") continue;
      entries[prefix + fs::relative(item.path(), root).generic_string()] = item.path();
    }
  }
  const std::string tmp = out + ".tmp";
  zipFile zip = zipOpen64(tmp.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) {
    std::cerr << "pack_archive: cannot create " << tmp << "\n";
    return 1;
  }
  bool ok = true;
  for (const auto& [name, path] : entries) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2020;
    info.tmz_date.tm_mday = 1;
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_BEST_COMPRESSION, data.size() >= 0xffffffffu) != ZIP_OK ||
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      std::cerr << "pack_archive: cannot add " << name << "\n";
      ok = false;
      break;
    }
  }
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  if (!ok) {
    std::remove(tmp.c_str());
    return 1;
  }
  std::error_code ec;
  fs::rename(tmp, out, ec);
  return ec ? 1 : 0;
}
