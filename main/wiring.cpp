// The higher layers install their hooks into the application core here.
#include "main/wiring.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/fonts.h"
#include "app/launcher_data.h"
#include "app/settings.h"
#include "app/single_instance.h"
#include "platform/instance_guard.h"
#include "platform/lock_probe.h"
#include "update/download_manager.h"
#include "update/self_update.h"
#include "update/tracking.h"
#include "update/update_engine.h"
#include "update/version_map.h"
#include "kit/headless/headless.h"
#include "kit/skin/global_manager.h"
#include "kit/windows/modal_runner.h"
#include "ui/main_form.h"
#include "ui/msg_box.h"
#include "ui/options_box.h"
#ifdef LAUNCHER_WITH_GTK
#include "kit/gtk/gtk_backend.h"
#endif

namespace {

void InstallHandOver(LauncherHooks& hooks) {
  hooks.runHandOver = [](const std::string& source, const std::string& target,
                         const std::string& restart) -> int {
    HandOverOptions options;
    // The launcher that started us holds its single-instance lock until it
    // has ended; we only look at the lock, never take it.
    const std::string lockPath = platform::InstanceLockPath(kInstanceName);
    if (!lockPath.empty()) {
      options.oldLauncherRunning = [lockPath] { return platform::IsFileLockHeld(lockPath); };
    }
    options.applyFontUpdate = ApplyFontUpdate;
    RunReplaceMode(source, target, restart, options);
  };
  hooks.mainThread.removeFonts = RemoveFonts;
  // At most one hand-over per exit: after a confirmed restart this refuses.
  hooks.mainThread.startSelfUpdate = [](const std::string& restartPath, bool launcherReplaced) {
    StartSelfUpdate(restartPath, launcherReplaced);
  };
}

void InstallUiKit(LauncherHooks& hooks) {
#ifdef LAUNCHER_WITH_GTK
  // Without a display the windows stay headless.
  hooks.prepareWindows = [] { ui::UseGtkBackend(); };
#endif
  hooks.mainThread.startUiKit = [] {
    const std::string language = LauncherData::GetInstance().setting.Get().languageCode;
    ui::GlobalManager::Startup("resources/", nullptr, false, "themes/default", language);
  };
  hooks.mainThread.createMainWindow = [] {
    MainForm* form = MainForm::CreateAndShow();
    if (form == nullptr) return;
    std::printf("launcher: main window open\n");
    // Only for the start-up benchmark: the window's first frame drawn off
    // screen, so a launcher without a display can tell when it would show.
    if (std::getenv("LAUNCHER_REPORT_FIRST_FRAME") != nullptr) {
      ui::HeadlessDriver(form).Render();
      std::printf("launcher: first frame drawn\n");
    }
    std::fflush(stdout);
  };
  hooks.mainThread.shutdownUiKit = [] {
    ui::AsyncModalRunnerManager::GetInstance().CancelAllThreads();
    ui::GlobalManager::Shutdown();
  };
}

// The boxes any thread may ask for through LauncherData are made by the
// user interface's windows.
void InstallDialogs() {
  LauncherData::GetInstance().SetDialogFactories(&MsgBox::Show, &OptionsBox::Show);
}

}  // namespace

LauncherHooks MakeLauncherHooks() {
  LauncherHooks hooks;
  hooks.makeVersionMap = MakeVersionMap;
  hooks.mainThread.makeWorkerEngine = [] { return std::make_unique<UpdateEngine>(); };
  InstallHandOver(hooks);
  InstallUiKit(hooks);
  InstallDialogs();
  return hooks;
}

void InstallSettingsHooks() {
  SettingsHooks settingsHooks;
  settingsHooks.installFonts = [](int32_t languageType) {
    // The font set-up installs what "font_update.txt" names; before it does,
    // the names that no finished apply recorded are taken out of the lists.
    InstallFonts(languageType, DropUnappliedListNames().font);
  };
  settingsHooks.reloadGameVersion = [] { LauncherData::GetInstance().LoadGameVersion(); };
  settingsHooks.applySpeedLimit = [](int64_t bytesPerSecond) {
    DownloadManager::GetInstance().ApplySpeedLimit(bytesPerSecond);
  };
  settingsHooks.trackSettingChange = SettingTrackTask;
  SetSettingsHooks(std::move(settingsHooks));
}
