#include "platform/registry.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/files.h"
#include "platform/xdg_dirs.h"

namespace platform {

namespace {

using Values = std::map<std::string, std::string>;
using Store = std::map<std::string, Values>;

std::mutex g_mutex;
std::function<bool(const std::string&, RegistryAccess)> g_openFails;

Store DefaultStore() { return Store{{kRunKey, {}}, {kRunKeyFallback, {}}, {kFontsKey, {}}}; }

// A missing or damaged store reads as the initial one, so the launcher can
// always register its values again.
Store LoadStore() {
  Store store = DefaultStore();
  std::string text;
  if (!ReadWholeFile(RegistryFilePath(), text)) return store;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return store;
  } catch (const std::exception&) {
    return store;
  }
  if (!root.isObject()) return store;
  for (const auto& keyName : root.getMemberNames()) {
    const Json::Value& values = root[keyName];
    if (!values.isObject()) continue;
    Values& target = store[keyName];
    for (const auto& valueName : values.getMemberNames()) {
      if (values[valueName].isString()) target[valueName] = values[valueName].asString();
    }
  }
  return store;
}

// Serialises changes with other launcher processes (the hand-over runs
// beside an exiting launcher); released when the descriptor closes.
class StoreLock {
 public:
  StoreLock() {
    if (!MakeDirectories(LauncherConfigDir(), 0700)) return;
    fd_ = ::open((LauncherConfigDir() + "/registry.lock").c_str(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

bool SaveStore(const Store& store) {
  Json::Value root(Json::objectValue);
  for (const auto& [keyName, values] : store) {
    Json::Value& target = root[keyName] = Json::Value(Json::objectValue);
    for (const auto& [name, value] : values) target[name] = value;
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  std::string text = Json::writeString(builder, root);
  // A value is set once the store is in place, as every later reader and
  // start sees it: a store whose folder could not be flushed counts too, so
  // callers never take a value that is in force for one that is not.
  return MakeDirectories(LauncherConfigDir(), 0700) &&
         PlaceFileAtomic(RegistryFilePath(), text) != WriteOutcome::kNotWritten;
}

}  // namespace

std::string RegistryFilePath() { return LauncherConfigDir() + "/registry.json"; }

bool RegistryKey::Open(const std::string& key, RegistryAccess access) {
  std::lock_guard<std::mutex> lock(g_mutex);
  open_ = false;
  if (g_openFails && g_openFails(key, access)) return false;
  if (LoadStore().count(key) == 0) return false;
  key_ = key;
  access_ = access;
  open_ = true;
  return true;
}

bool RegistryKey::ReadString(const std::string& name, std::string& value) const {
  if (!open_ || access_ != RegistryAccess::kRead) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  Store store = LoadStore();
  auto key = store.find(key_);
  if (key == store.end()) return false;
  auto found = key->second.find(name);
  if (found == key->second.end()) return false;
  value = found->second;
  return true;
}

bool RegistryKey::WriteString(const std::string& name, const std::string& value) {
  if (!open_ || access_ != RegistryAccess::kWrite) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  StoreLock fileLock;
  Store store = LoadStore();
  store[key_][name] = value;
  return SaveStore(store);
}

bool RegistryKey::DeleteValue(const std::string& name) {
  if (!open_ || access_ != RegistryAccess::kWrite) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  StoreLock fileLock;
  Store store = LoadStore();
  auto key = store.find(key_);
  if (key == store.end() || key->second.erase(name) == 0) return true;
  return SaveStore(store);
}

void SetRegistryOpenFailureForTesting(
    std::function<bool(const std::string&, RegistryAccess)> fails) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_openFails = std::move(fails);
}

}  // namespace platform
