/*
 * Wraps jsoncpp for the launcher: parsing that reports failure instead of throwing, a depth-first
 * member search, the single writer layout and the string-list files, which are read and written
 * through the whole-file helpers.
 */
#include "app/util/json_util.h"

#include <exception>
#include <memory>

#include "app/util/file_util.h"
#include "platform/crash_point.h"

bool ParseJson(const std::string& text, Json::Value& value, std::string* errors) {
  if (text.empty()) return false;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string message;
  bool ok = false;
  try {
    ok = reader->parse(text.data(), text.data() + text.size(), &parsed, &message);
  } catch (const std::exception& e) {
    // Deep nesting makes the reader throw instead of failing.
    ok = false;
    message = e.what();
  }
  if (errors) *errors = message;
  // A non-empty message counts as failure even when parse returned true, and value is left
  // unchanged.
  if (!ok || !message.empty()) return false;
  value = std::move(parsed);
  return true;
}

bool FindJsonMember(const Json::Value& value, const std::string& key, Json::Value& out) {
  if (!value.isObject()) return false;
  // jsoncpp keeps members in ascending byte order of their names.
  for (auto member = value.begin(); member != value.end(); ++member) {
    if (member.name() == key && !member->isNull()) {
      // The copy is made before out is assigned. Assigning the member straight into out would
      // replace the tree that holds it when out and value are the same object.
      Json::Value found = *member;  // value may be out itself
      out = std::move(found);
      return true;
    }
    // Only array members are searched further. A member whose value is an object is never entered,
    // so a key nested in it is not found.
    if (member->isArray()) {
      for (const auto& element : *member) {
        if (FindJsonMember(element, key, out)) return true;
      }
    }
  }
  return false;
}

std::string WriteJsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  return Json::writeString(builder, value);
}

bool ReadJsonStringList(const std::string& path, std::vector<std::string>& list) {
  std::string text;
  Json::Value root;
  if (!ReadWholeFile(path, text) || !ParseJson(text, root) || !root.isArray()) return false;
  for (const auto& element : root) {
    // list is not cleared, so entries it held before stay ahead of the file's strings.
    if (element.isString()) list.push_back(element.asString());
  }
  return true;
}

bool WriteJsonStringList(const std::string& path, const std::vector<std::string>& list) {
  // When this failure point is raised, false is returned before the file is touched.
  if (platform::FailurePoint("write-list")) return false;
  Json::Value root(Json::arrayValue);
  for (const auto& text : list) root.append(text);
  return WriteBinaryFile(path, WriteJsonText(root));
}
