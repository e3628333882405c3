#include "app/settings.h"

#include <json/json.h>

#include <utility>

#include "app/util/file_util.h"
#include "app/util/json_util.h"
#include "app/util/registry_util.h"
#include "kit/base/thread.h"
#include "platform/autostart.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/registry.h"

namespace {

Guarded<SettingsHooks> g_hooks;

// Strict reading: only the exact JSON type counts.
void TakeInt32(const Json::Value& root, const char* key, int32_t& target) {
  const Json::Value& value = root[key];
  if (value.isInt()) target = value.asInt();  // integral and in range; 5.0 counts
}
void TakeBool(const Json::Value& root, const char* key, bool& target) {
  const Json::Value& value = root[key];
  if (value.isBool()) target = value.asBool();
}
void TakeString(const Json::Value& root, const char* key, std::string& target) {
  const Json::Value& value = root[key];
  if (value.isString()) target = value.asString();
}

// Lenient reading of the service configuration: what jsoncpp converts
// without error; null counts as missing.
bool AsText(const Json::Value& value, std::string& text) {
  if (value.isNull() || !value.isConvertibleTo(Json::stringValue)) return false;
  text = value.asString();
  return true;
}
bool AsFlag(const Json::Value& value, bool& flag) {
  if (!value.isBool() && !value.isNumeric()) return false;
  flag = value.asBool();
  return true;
}
bool AsCount(const Json::Value& value, int32_t& count) {
  if (value.isNull() || !value.isConvertibleTo(Json::intValue)) return false;
  count = value.asInt();
  return true;
}

std::string LauncherFolder() { return platform::CurrentDirectory(); }

// Writes the whole record to "EnvConfig.json".
platform::WriteOutcome WriteSettings(const LauncherSetting& s) {
  Json::Value root(Json::objectValue);
  root["languageType"] = s.languageType;
  root["gamePath"] = s.gamePath;
  root["closeToHide"] = s.closeToHide;
  root["downloadLimit"] = s.downloadLimit;
  root["downloadSpeed"] = s.downloadSpeed;
  root["automaticStart"] = s.automaticStart;
  CreateDirectories(GetSaveDir());
  return platform::PlaceFileAtomic(EnvConfigPath(), WriteJsonText(root));
}

// Turns the auto-start value and its desktop mirror on; false when either
// could not be written (the value is then taken away again).
bool TurnAutoStartOn() {
  std::string executable = platform::GetExecutablePath();
  if (executable.empty()) return false;
  if (EnsureRegString(platform::kRunKey, platform::kRunKeyFallback, kAutoStartValueName,
                      AutoStartCommand()) < 0) {
    return false;
  }
  if (platform::WriteAutostartEntry(executable)) return true;
  platform::RegistryKey key;
  if (key.Open(platform::kRunKey, platform::RegistryAccess::kWrite) ||
      key.Open(platform::kRunKeyFallback, platform::RegistryAccess::kWrite)) {
    key.DeleteValue(kAutoStartValueName);
  }
  return false;
}

// Takes the auto-start value and its mirror away; false when auto-start
// would still happen (no key opened, the value or the entry stayed).
bool TurnAutoStartOff() {
  platform::RegistryKey key;
  if (!key.Open(platform::kRunKey, platform::RegistryAccess::kWrite) &&
      !key.Open(platform::kRunKeyFallback, platform::RegistryAccess::kWrite)) {
    return false;
  }
  if (!key.DeleteValue(kAutoStartValueName)) return false;
  if (platform::RemoveAutostartEntry()) return true;
  EnsureRegString(platform::kRunKey, platform::kRunKeyFallback, kAutoStartValueName,
                  AutoStartCommand());
  return false;
}

}  // namespace

void SetSettingsHooks(SettingsHooks hooks) { g_hooks.Set(std::move(hooks)); }

std::string EnvConfigPath() { return NormalizeDirPathA(GetSaveDir()) + "EnvConfig.json"; }
std::string ServiceConfigPath() { return NormalizeDirPathA(GetSaveDir()) + "setting.json"; }

int32_t LanguageIndexForLcid(uint32_t lcid) {
  switch (lcid) {
    case 0x0804: case 0x20804: return 1;
    case 0x0411: return 2;
    case 0x0412: return 3;
    case 0x0404: case 0x0C04: case 0x1004: case 0x1404: case 0x30404: return 4;
    case 0x042A: return 5;
    case 0x040C: return 6;
    case 0x0421: return 7;
    case 0x0410: case 0x0810: return 8;
    case 0x041F: return 10;
    case 0x041E: return 11;
    case 0x0416: case 0x0816: return 12;
    case 0x0801: case 0x0C01: case 0x1001: case 0x1401: case 0x1801:
    case 0x2C01: case 0x3001: case 0x3401: case 0x3801: case 0x3C01: return 13;
    case 0x0419: return 14;
    case 0x0407: case 0x0807: case 0x0C07: case 0x1007: case 0x1407: case 0x10407: return 15;
    case 0x0415: return 16;
    case 0x043E: case 0x083E: return 17;
    default: break;
  }
  // Spanish: 040A and every 0x400 step after it up to 500A.
  if (lcid >= 0x040A && lcid <= 0x500A && (lcid & 0x3FF) == 0x00A) return 9;
  return 0;
}

int64_t SpeedLimitBytesPerSecond(const LauncherSetting& setting) {
  if (!setting.downloadLimit || setting.downloadSpeed <= 0) return 0;
  return int64_t{setting.downloadSpeed} * 1024;
}

std::string AutoStartCommand() { return "\"" + platform::GetExecutablePath() + "\""; }

void LauncherData::Load() {
  CreateDirectories(GetSaveDir());
  firstRun = false;
  askCloseOption = false;
  if (!LoadSettings()) {
    firstRun = true;
    askCloseOption = true;
    std::string folder = LauncherFolder();
    std::string gameFolder = IsGameInstalled(folder) ? folder : GetDefaultGameDir();
    setting.Update([&](LauncherSetting& s) {
      s.languageType = LanguageIndexForLcid(platform::GetUserDefaultLcid());
      s.gamePath = gameFolder;
    });
    // The defaults are in force whatever the save did. Only when no file
    // was written is the next start a first run again: a file in place but
    // not flushed is what the next start loads (unless a crash loses it).
    SaveSettings();
  }
  setting.Update([](LauncherSetting& s) {
    if (s.gamePath.empty()) s.gamePath = GetDefaultGameDir();  // not saved
    s.languageType = kFixedLanguageIndex;
    s.languageCode = LanguageCodeOf(kFixedLanguageIndex);
  });
  LoadServiceConfig();
  auto installFonts = g_hooks.Get().installFonts;
  if (installFonts) installFonts(kFixedLanguageIndex);
}

bool LauncherData::LoadSettings() {
  std::string text;
  Json::Value root;
  if (!ReadWholeFile(EnvConfigPath(), text) || !ParseJson(text, root)) return false;
  if (!root.isObject()) return true;
  setting.Update([&](LauncherSetting& s) {
    TakeInt32(root, "languageType", s.languageType);
    TakeString(root, "gamePath", s.gamePath);
    TakeBool(root, "closeToHide", s.closeToHide);
    TakeBool(root, "downloadLimit", s.downloadLimit);
    TakeInt32(root, "downloadSpeed", s.downloadSpeed);
    TakeBool(root, "automaticStart", s.automaticStart);
  });
  return true;
}

bool LauncherData::SaveSettings() { return SaveInForce(setting.Get(), nullptr); }

// The one rule of every settings change: what is in place is in force, as
// the next start will load it, flushed or not. A restart must neither bring
// back what the player was told had changed nor show what is not in force.
bool LauncherData::SaveInForce(const LauncherSetting& s, const std::function<void()>& whenInForce) {
  const platform::WriteOutcome outcome = WriteSettings(s);
  if (outcome == platform::WriteOutcome::kNotWritten) return false;
  setting.Set(s);
  settingsUnflushed_ = outcome != platform::WriteOutcome::kDurable;
  if (whenInForce) whenInForce();
  return !settingsUnflushed_;
}

void LauncherData::LoadServiceConfig() {
  std::string text;
  Json::Value root;
  if (!ReadWholeFile(ServiceConfigPath(), text) || !ParseJson(text, root) || !root.isObject()) {
    return;
  }
  serviceConfig.Update([&](ServiceConfig& config) {
    AsText(root["GateKey"], config.GateKey);
    const Json::Value& urls = root["GateURLs"];
    std::string url;
    if (urls.isArray()) {
      for (const auto& element : urls) {
        // An empty base URL would send the request to the wrong host.
        if (AsText(element, url) && !url.empty()) config.GateURLs.push_back(url);
      }
    } else if (AsText(urls, url) && !url.empty()) {
      config.GateURLs.push_back(url);
    }
    AsFlag(root["QaGate"], config.QaGate);
    AsText(root["ActivityURL"], config.ActivityURL);
    AsCount(root["RefreshInterval"], config.RefreshInterval);
    AsCount(root["UpdateInterval"], config.UpdateInterval);
    AsText(root["TrackURL"], config.TrackURL);
  });
}

bool LauncherData::SetCloseToHide(bool closeToHide) {
  LauncherSetting s = setting.Get();
  s.closeToHide = closeToHide;
  return SaveInForce(s, [this] { NotifyUi(WM_REFRESH_UI, 0, 0); });
}

bool LauncherData::SetGamePath(const std::string& gamePath) {
  LauncherSetting s = setting.Get();
  s.gamePath = gamePath;
  return SaveInForce(s, [this] {
    auto reloadGameVersion = g_hooks.Get().reloadGameVersion;
    if (reloadGameVersion) reloadGameVersion();
    NotifyUi(WM_REFRESH_UI, 0, 0);
  });
}

bool LauncherData::ApplySettings(const LauncherSetting& edited) {
  LauncherSetting s = setting.Get();
  bool changed = false;
  bool speedChanged = false;
  std::string closeText;
  std::string autoStartText;
  bool autoStartSwitched = false;
  if (edited.languageType != s.languageType) {
    s.languageType = edited.languageType;
    s.languageCode = LanguageCodeOf(edited.languageType);
    changed = true;
  }
  if (edited.gamePath != s.gamePath) {
    s.gamePath = edited.gamePath;
    changed = true;
  }
  if (edited.closeToHide != s.closeToHide) {
    s.closeToHide = edited.closeToHide;
    closeText = s.closeToHide ? "1" : "2";
    changed = true;
  }
  if (edited.downloadSpeed != s.downloadSpeed || edited.downloadLimit != s.downloadLimit) {
    s.downloadSpeed = edited.downloadSpeed;
    s.downloadLimit = edited.downloadLimit;
    changed = speedChanged = true;
  }
  if (edited.automaticStart != s.automaticStart) {
    // The setting follows what really happens at login: a failed change
    // leaves it as it was.
    if (edited.automaticStart ? TurnAutoStartOn() : TurnAutoStartOff()) {
      s.automaticStart = edited.automaticStart;
      autoStartSwitched = true;
    }
    autoStartText = s.automaticStart ? "1" : "0";
    changed = true;
  }
  // A file in force but not flushed is written again, so a retry flushes it.
  if (!changed && !settingsUnflushed_) return true;
  bool inForce = false;
  const bool saved = SaveInForce(s, [&] {
    inForce = true;
    SettingsHooks hooks = g_hooks.Get();
    if (speedChanged && hooks.applySpeedLimit) {
      nbase::ThreadManager::PostTask(kWorkerThreadId,
                                     [apply = hooks.applySpeedLimit,
                                      limit = SpeedLimitBytesPerSecond(s)] { apply(limit); });
    }
    if ((!autoStartText.empty() || !closeText.empty()) && hooks.trackSettingChange) {
      nbase::ThreadManager::PostTask(kWorkerThreadId,
                                     [track = hooks.trackSettingChange, autoStartText, closeText] {
                                       track(autoStartText, closeText);
                                     });
    }
  });
  if (!inForce && autoStartSwitched) {
    // Nothing of this confirmation takes effect: login starts the launcher
    // as the saved settings say, and nothing is posted.
    if (s.automaticStart) {
      TurnAutoStartOff();
    } else {
      TurnAutoStartOn();
    }
  }
  return saved;
}
