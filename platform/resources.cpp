/*
 * Keeps a process-wide table that maps a (type, id) pair to a span of bytes registered by other
 * code, and looks blobs up by that pair under one mutex.
 */
#include "platform/resources.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

namespace {
struct ResourceTable {
  std::mutex mutex;
  std::map<std::pair<std::string, int>, std::span<const unsigned char>> blobs;
};
// A function-local static, so registrations from static initialisers in other files find the table
// built, whatever order those initialisers run in.
ResourceTable& Table() {
  static ResourceTable table;
  return table;
}
}  // namespace

void RegisterResource(std::string_view type, int id, std::span<const unsigned char> data) {
  ResourceTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Only the span is stored, not the bytes it views; registering the same pair again replaces the
  // earlier span.
  table.blobs[{std::string(type), id}] = data;
}

std::span<const unsigned char> FindResource(std::string_view type, int id) {
  ResourceTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.blobs.find({std::string(type), id});
  if (it == table.blobs.end()) return {};
  return it->second;
}

// For example, size 32 looks up ICON 107032.
std::span<const unsigned char> FindAppIcon(int size) { return FindResource("ICON", AppIconResourceId(size)); }

}  // namespace platform
