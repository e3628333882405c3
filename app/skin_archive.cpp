// The skin archive in use and the page configuration read from it.
#include <json/json.h>

#include <string>
#include <utility>

#include "app/launcher_data.h"
#include "app/util/file_util.h"
#include "app/util/json_util.h"
#include "app/util/safe_path.h"
#include "kit/base/thread.h"
#include "kit/skin/global_manager.h"
#include "platform/resources.h"

namespace {

constexpr char kExternalArchive[] = "resources.zip";
constexpr char kArchiveCopy[] = "tmp_resources.zip";
constexpr char kEmbeddedType[] = "RESOURCES";
constexpr int kEmbeddedId = 129;
constexpr char kPageConfig[] = "common_config.json";
// Link icons are named relative to the main window's skin folder.
constexpr char kLinkImageFolder[] = "main/";

// An image name from the configuration is used only when it is a plain path
// that stays inside the resource root once resolved against the main
// window's skin folder ("../menu/x.png" is fine, "../../../x" is not).
bool IsSafeLinkImage(const std::string& name) {
  if (name.find_first_of("='") != std::string::npos) return false;
  const std::string folder = ui::GlobalManager::GetResourcePath() + kLinkImageFolder;
  std::optional<std::string> resolved = ui::GlobalManager::ResolveResourcePath(folder, name);
  return resolved.has_value() && IsSafeRelativePath(*resolved);
}

std::string StringMember(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  return member.isString() ? member.asString() : std::string();
}

// Section by section: the entry for the language code, else for "en", else
// the section itself; false when the configuration has no such section.
bool ChooseSection(const Json::Value& root, const char* name, const std::string& code,
                   Json::Value& value) {
  Json::Value section;
  if (!FindJsonMember(root, name, section)) return false;
  if (!FindJsonMember(section, code, value) && !FindJsonMember(section, "en", value)) {
    value = section;
  }
  return true;
}

void ReloadResourcesTask(LauncherData& data, const std::function<void()>& continuation) {
  data.OpenSkinArchive();
  ui::GlobalManager::ReloadSkin({}, {});  // the language texts stay as loaded at start-up
  data.resourcesChanged = 0;
  if (data.LoadCommonConfig()) data.NotifyUi(WM_RESOURCES_RELOADED, 0, 0);
  nbase::ThreadManager::PostTask(kWorkerThreadId, continuation);
}

}  // namespace

void LauncherData::OpenSkinArchive() {
  // The external archive is never opened in place: a launcher update may
  // replace it while it is in use.
  std::string external;
  if (ReadWholeFile(NormalizeDirPathA(".") + kExternalArchive, external)) {
    ui::GlobalManager::CloseResZip();  // the open archive may be the copy about to be replaced
    const std::string copy = NormalizeDirPathA(GetUpdateDir()) + kArchiveCopy;
    if (WriteBinaryFile(copy, external) && ui::GlobalManager::OpenResZip(copy)) return;
    // An uncopyable or damaged external archive falls back to the embedded one.
  }
  std::span<const unsigned char> embedded = platform::FindResource(kEmbeddedType, kEmbeddedId);
  ui::GlobalManager::CloseResZip();
  if (!embedded.empty()) ui::GlobalManager::OpenResZip(embedded);
}

bool LauncherData::LoadCommonConfig() {
  std::string text;
  if (!ui::GlobalManager::ReadResourceFile(kPageConfig, &text)) return false;
  Json::Value root;
  if (!ParseJson(text, root)) return false;

  std::map<std::string, std::string> newTitles;
  std::map<std::string, std::string> newUrls;
  LinkItemList newLinks;
  const std::string code = setting.Get().languageCode;
  Json::Value value;

  if (ChooseSection(root, "Titles", code, value) && value.isObject()) {
    for (const char* key : {"title_main", "title_sub"}) {
      if (value[key].isString()) newTitles[key] = value[key].asString();
    }
  }
  for (const char* page : {"Privacy", "Service"}) {
    if (ChooseSection(root, page, code, value) && value.isString()) newUrls[page] = value.asString();
  }
  if (ChooseSection(root, "Forum", code, value) && value.isArray()) {
    for (const Json::Value& link : value) {
      if (!link.isObject()) continue;
      const std::string key = link["name"].isString() ? "Forum_" + link["name"].asString() : "";
      LinkItem item{StringMember(link, "NormalImage"), StringMember(link, "HotImage"), {}, key};
      if (key.empty() || !IsSafeLinkImage(item.normalImage) || !IsSafeLinkImage(item.hotImage)) continue;
      newUrls[key] = StringMember(link, "url");
      newLinks.push_back(std::move(item));
    }
  }

  titles.Set(std::move(newTitles));
  pageUrls.Set(std::move(newUrls));
  jumpLinks.Set(std::move(newLinks));
  return true;
}

void LauncherData::PostReloadResources(std::function<void()> continuation) {
  auto reload = [this, continuation] { ReloadResourcesTask(*this, continuation); };
  // Without a UI thread nothing can be reloaded, but the waiting state must
  // still go on.
  if (!nbase::ThreadManager::PostTask(kUiThreadId, std::move(reload))) {
    nbase::ThreadManager::PostTask(kWorkerThreadId, std::move(continuation));
  }
}
