/*
 * Reads the directory service's JSON answers. The launcher's answer carries a second JSON document
 * as the text of "Others", and the server list and activity page come from that. The game's answer
 * holds its server list and "CDN" at the top level. Both read "DlcAddr" through ReadUrlList.
 */
#include "update/directory_answer.h"

#include <json/value.h>

#include "app/util/json_util.h"

namespace {

// "DlcAddr": an array of strings (other elements skipped) or one string.
bool ReadUrlList(const Json::Value& document, std::vector<std::string>& urls) {
  Json::Value found;
  if (!FindJsonMember(document, "DlcAddr", found)) return false;
  // Cleared only once "DlcAddr" is found, so a missing member leaves the caller's list as it was;
  // a number or object empties it and still fails.
  urls.clear();
  if (found.isString()) {
    urls.push_back(found.asString());
    return true;
  }
  if (!found.isArray()) return false;
  // An array without strings, such as [1,2], yields an empty list and true.
  for (const Json::Value& element : found)
    if (element.isString()) urls.push_back(element.asString());
  return true;
}

}  // namespace

bool ReadLauncherDirectory(const std::string& answer, LauncherDirectory& directory) {
  Json::Value root, othersText, others;
  if (!ParseJson(answer, root)) return false;
  if (!FindJsonMember(root, "Others", othersText) || !othersText.isString()) return false;
  // The "Others" text is parsed again as its own JSON document.
  if (!ParseJson(othersText.asString(), others)) return false;
  if (!ReadUrlList(others, directory.downloadUrls)) return false;
  Json::Value activity;
  // A missing or non-text "ActivityAddr" leaves the field untouched, not reset.
  if (FindJsonMember(others, "ActivityAddr", activity) && activity.isString())
    directory.activityAddr = activity.asString();
  return true;
}

GameDirectoryResult ReadGameDirectory(const std::string& answer, GameDirectory& directory,
                                      std::string& parseError) {
  Json::Value root;
  if (!ParseJson(answer, root, &parseError)) return GameDirectoryResult::kNotJson;
  if (!ReadUrlList(root, directory.downloadUrls)) return GameDirectoryResult::kNoDlcAddr;
  Json::Value cdn;
  // As with "ActivityAddr", the field is only ever set, never cleared.
  if (FindJsonMember(root, "CDN", cdn) && cdn.isString()) directory.cdn = cdn.asString();
  return GameDirectoryResult::kRead;
}
