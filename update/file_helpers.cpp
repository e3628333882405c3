#include "update/file_helpers.h"

#include <json/reader.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace update_detail {

namespace fs = std::filesystem;

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  bytes = std::move(text);
  return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  std::string temp = path + ".tmp" + std::to_string(++counter);
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    if (!file) {
      file.close();
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, path, ec);
  if (!ec) return true;
  fs::remove(temp, ec);
  return false;
}

bool ParseJson(const std::string& text, Json::Value& root, std::string& error) {
  if (text.empty()) return false;
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string messages;
    bool ok = reader->parse(text.data(), text.data() + text.size(), &parsed, &messages);
    if (!ok || !messages.empty()) {
      error = messages;
      return false;
    }
    root = std::move(parsed);
    return true;
  } catch (const std::exception& e) {  // deep nesting throws
    error = e.what();
    return false;
  }
}

bool FindJsonMember(const Json::Value& value, const std::string& key, Json::Value& out) {
  if (!value.isObject()) return false;
  for (const std::string& name : value.getMemberNames()) {  // ascending byte order
    const Json::Value& member = value[name];
    if (name == key && !member.isNull()) {
      Json::Value copy = member;
      out = std::move(copy);
      return true;
    }
    if (member.isArray()) {
      for (const Json::Value& element : member) {
        if (FindJsonMember(element, key, out)) return true;
      }
    }
  }
  return false;
}

int ListFilesRecursive(const std::string& root, std::vector<std::string>& out,
                       const std::vector<std::string>& excluded) {
  std::string dir = NormalizeDirPath(root);
  if (dir.empty()) return -1;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return -1;
  std::vector<std::string> files, folders;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    fs::file_status status = it->symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(status)) {
      if (std::find(excluded.begin(), excluded.end(), name) == excluded.end())
        folders.push_back(name);
    } else if (fs::is_regular_file(it->status(ec)) && !ec) {
      files.push_back(name);
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const std::string& name : files) out.push_back(dir + name);
  for (const std::string& name : folders) ListFilesRecursive(dir + name, out, excluded);
  return static_cast<int>(std::min<size_t>(out.size(), 0x7fffffff));
}

std::string NormalizeDirPath(const std::string& path) {
  std::string dir = path;
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir;
}

bool CanOpenForReading(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream file(path, std::ios::binary);
  return static_cast<bool>(file);
}

}  // namespace update_detail
