// Parsing and comparing two version maps of 100,000 entries each, against
// the time the JSON reader alone needs for the same two texts.
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "update/version_map.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kRounds = 5;

std::string Md5Of(int i, int salt) {
  char text[33];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", i, i * 31 + salt, i ^ 0x5a5a5a5a, salt);
  return text;
}

// A nested map document; every tenth entry differs between the two salts and
// a few keys exist on one side only.
std::string MakeDocument(int salt) {
  Json::Value list(Json::objectValue);
  for (int i = 0; i < kEntries; ++i) {
    Json::Value entry;
    entry["md5"] = Md5Of(i, i % 10 == 0 ? salt : 0);
    entry["size"] = i * 7;
    list["game/data/folder" + std::to_string(i % 100) + "/file" + std::to_string(i + salt % 3) +
         ".bin"] = entry;
  }
  Json::Value root;
  root["version"] = "1020304_7_9";
  root["list"] = list;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "\t";
  return Json::writeString(writer, root);
}

template <typename F>
double Seconds(F run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const std::string local = MakeDocument(0), remote = MakeDocument(1);

  size_t sink = 0;
  auto readerRun = [&] {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (const std::string* text : {&local, &remote}) {
      Json::Value root;
      std::string errors;
      reader->parse(text->data(), text->data() + text->size(), &root, &errors);
      sink += root["list"].size();
    }
  };
  auto engineRun = [&] {
    VersionMap localMap, remoteMap, update;
    std::vector<std::string> localOnly;
    std::string error;
    ParseVersionMap(local, localMap, error);
    ParseVersionMap(remote, remoteMap, error);
    DiffVersionMaps(localMap, remoteMap, update, localOnly);
    sink += update.size() + localOnly.size();
  };
  // Rounds alternate between the two so that a busy machine slows both
  // alike; the best round of each counts.
  double readerOnly = 1e30, parseAndDiff = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    readerOnly = std::min(readerOnly, Seconds(readerRun));
    parseAndDiff = std::min(parseAndDiff, Seconds(engineRun));
  }

  std::printf("version maps: %d entries each, %zu bytes per document (checksum %zu)\n", kEntries,
              local.size(), sink);
  std::printf("JSON reader alone, both texts:  %8.1f ms\n", readerOnly * 1e3);
  std::printf("parse both maps and compare:    %8.1f ms\n", parseAndDiff * 1e3);
  std::printf("ratio (parse+diff / reader):    %8.2f\n", parseAndDiff / readerOnly);
  return 0;
}
