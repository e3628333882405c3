// The launcher's application model: settings, service and page
// configuration, the main window, the current update state with its version
// maps, the run flags and the version texts. One instance per process.
//
// Threads: thread 0 is the UI thread, thread 1 the worker. The current state
// and the version maps are thread 1's alone; everything both threads touch is
// atomic or Guarded (copied whole under a short lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/guarded.h"
#include "app/state.h"
#include "app/version_map.h"
#include "kit/controls/window_handle.h"
#include "kit/windows/window_registry.h"

inline constexpr int kUiThreadId = ui::kUiThread;
inline constexpr int kWorkerThreadId = 1;

// The game's executable in the game folder; version maps name it so.
inline constexpr char kGameExeName[] = "KELD.exe";

// Main-window messages (WM_USER = 1024).
enum : uint32_t {
  WM_TRAY_NOTIFY = 2025,
  WM_SHOW_MAIN = 2026,
  WM_HIDE_MAIN = 2027,
  WM_EXIT_MAIN = 2028,
  WM_REFRESH_UI = 2126,
  WM_CHECK_PROGRESS = 2127,
  WM_DOWNLOAD_SPEED = 2128,
  WM_DOWNLOAD_PROGRESS = 2129,
  WM_DOWNLOAD_PAUSED = 2130,
  WM_RESOURCES_RELOADED = 2225,
  WM_REFRESH_CONTENT = 2226,
};

// The 18 interface language codes, by language index.
inline constexpr int kLanguageCount = 18;
extern const char* const kLanguageCodes[kLanguageCount];
// The code of a language index; an index outside the table stands for "en".
const char* LanguageCodeOf(int32_t languageType);
// The interface language is fixed to Vietnamese.
inline constexpr int32_t kFixedLanguageIndex = 5;

struct LauncherSetting {
  int32_t languageType = 0;
  std::string gamePath;  // UTF-8 folder path
  bool closeToHide = false;
  bool downloadLimit = false;
  int32_t downloadSpeed = 4096;  // KB/s
  bool automaticStart = false;
  std::string languageCode = "en";  // not saved
};

struct ServiceConfig {
  std::string GateKey;
  std::vector<std::string> GateURLs;
  bool QaGate = false;
  std::string ActivityURL;
  int32_t RefreshInterval = 0;  // minutes
  int32_t UpdateInterval = 0;   // minutes
  std::string TrackURL;
};

struct LinkItem {
  std::string normalImage;
  std::string hotImage;
  std::string tipText;
  std::string key;
};
using LinkItemList = std::vector<LinkItem>;

struct LinkGroup {
  std::string name;
  LinkItemList items;
};

struct ShowMsgBoxTask;
struct ShowOptionsBoxTask;

class LauncherData {
 public:
  static LauncherData& GetInstance();

  LauncherData(const LauncherData&) = delete;
  LauncherData& operator=(const LauncherData&) = delete;

  // --- Model (app/launcher_data.cpp) ---
  // Thread 0 only. Sets or removes the single-instance window property.
  void SetMainWindow(ui::WindowHandle window);
  ui::WindowHandle MainWindow() const { return mainWindow.load(); }
  // Opens the URL of a page key in the user's browser (thread 0).
  void OpenPage(const std::string& key);
  // Opens an absolute http or https URL in the user's browser while a main
  // window is registered (thread 0); anything else is dropped. False when
  // nothing was opened.
  bool OpenUrl(const std::string& url);
  // What opens a URL that passed the checks (xdg-open by default); tests
  // record instead. An empty opener restores the default.
  using PageOpener = std::function<void(const std::string& url)>;
  void SetPageOpener(PageOpener opener);
  // KELD.exe is a readable regular file in folder (or the saved game folder
  // when folder is empty).
  bool IsGameInstalled(const std::string& folder) const;
  // Posts the message to the main window on thread 0, from any thread.
  void NotifyUi(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam);

  // --- Settings and service configuration (app/settings.cpp) ---
  void Load();
  bool LoadSettings();
  // The settings in force are always what the next start would load: a
  // change takes effect once its "EnvConfig.json" is in place. Each save
  // below is false when the file is not on disk for sure: either the old
  // file stands (nothing changed, nothing posted), or the new one is in
  // place but its folder could not be flushed (the change is in force and
  // posted, and the next save writes the file again).
  bool SaveSettings();
  void LoadServiceConfig();
  bool SetCloseToHide(bool closeToHide);
  bool SetGamePath(const std::string& gamePath);
  // True also when nothing differed and nothing waits for a flush (nothing
  // is written then).
  bool ApplySettings(const LauncherSetting& newSetting);

  // --- Skin archive and page configuration (app/skin_archive.cpp) ---
  void OpenSkinArchive();
  bool LoadCommonConfig();
  // Reloads the skin on thread 0, then posts continuation to thread 1.
  void PostReloadResources(std::function<void()> continuation);

  // --- Update state (app/launcher_data_state.cpp), thread 1 only ---
  void SetState(State* next);
  State* CurrentState() const { return currentState.get(); }
  // The heartbeat's call: the current state's Update, when there is one.
  void UpdateState();
  // Destroys the current state without Exit and publishes type -1.
  void ClearState();
  // Called on thread 1 once a new state has entered: the worker wakes a
  // heartbeat that sleeps while the engine is idle.
  std::function<void()> onStateChanged;
  // Held while a state's code runs (its Enter, Update, Exit or a result
  // handler): a state replaced meanwhile is only retired, and freed once the
  // outermost scope ends, so no state is destroyed under its own feet.
  class StateCallScope {
   public:
    explicit StateCallScope(LauncherData& data);
    ~StateCallScope();
    StateCallScope(const StateCallScope&) = delete;
    StateCallScope& operator=(const StateCallScope&) = delete;

   private:
    LauncherData& data_;
  };

  // --- Dialog services (app/dialog_services.cpp) ---
  // Any thread may ask; the request is posted and the box is made on thread
  // 0 by the factory the user interface installs, over parent (the main
  // window when none). The answer reaches callback on thread 0 (1 yes; 0
  // no, ESC or close; for the options box the chosen index).
  using MsgBoxResult = std::function<void(int32_t)>;
  using MsgBoxFactory = std::function<void(ui::WindowHandle owner, const ShowMsgBoxTask& request)>;
  using OptionsBoxFactory =
      std::function<void(ui::WindowHandle owner, const ShowOptionsBoxTask& request)>;
  void SetDialogFactories(MsgBoxFactory msgBox, OptionsBoxFactory optionsBox);
  void ShowMsgBox(ui::WindowHandle parent, const std::string& titleKey,
                  const std::string& contentKey, const std::string& noKey,
                  const std::string& yesKey, MsgBoxResult callback);
  // A notice: "STRING_ERROR_NOTICE" over contentKey, only "STRING_CONFIRM",
  // no answer to wait for.
  void ShowNoticeBox(ui::WindowHandle parent, const std::string& contentKey);
  // The notice for a game folder that cannot take the game's files (a
  // read-only mount, a file in the way): one box wherever a download into
  // it is refused.
  void ShowInvalidGameFolderBox(ui::WindowHandle parent);
  // The notice for a game folder the game cannot be started from (a
  // "noexec" mount, a file system that keeps no run bits), wherever an
  // installation into it or a start of the game is refused.
  void ShowGameCannotRunBox(ui::WindowHandle parent);
  void ShowOptionsBox(const std::string& contentKey, const std::string& groupName,
                      std::vector<std::string> optionKeys, const std::string& okKey,
                      MsgBoxResult callback);
  // Posts a filled request (literal texts) to thread 0.
  void PostMsgBoxTask(ShowMsgBoxTask request);
  // Thread 0: the owner the request resolves to, or kNoWindow (dropped).
  ui::WindowHandle DialogOwner(ui::WindowHandle parent) const;

  // --- Defined by the update engine (update/); never called from app/ ---
  void LoadLauncherVersion();
  void LoadGameVersion();
  bool HasPendingDownload() const;
  void RepairGame();
  // Starts KELD.exe in the game folder, which is its working folder, with
  // argument ("empty" when empty) as its one argument. False, and the main
  // window shown again, when it could not be started; when it is there and
  // the system will not run it, the play request also ends in the box of
  // ShowGameCannotRunBox.
  bool LaunchGame(const std::string& argument);
  // Queues a click event on the worker thread (any thread may call).
  void ReportUiClick(const std::string& uitype, const std::string& action);

  // Members, as the model lists them.
  Guarded<ServiceConfig> serviceConfig;
  Guarded<LauncherSetting> setting;
  std::atomic<ui::WindowHandle> mainWindow{ui::kNoWindow};
  std::unique_ptr<State> currentState;  // thread 1 only
  std::atomic<StateSnapshot> stateSnapshot{StateSnapshot{}};
  std::map<std::string, VersionMap> versionMaps;  // thread 1 only

  std::atomic<bool> firstRun{false};
  std::atomic<bool> askCloseOption{false};
  std::atomic<bool> launcherReplaced{false};
  std::atomic<bool> promptLauncherUpdate{true};
  std::atomic<bool> cefUpdatePending{false};
  std::atomic<bool> fontUpdatePending{false};
  std::atomic<int32_t> resourcesChanged{0};
  std::atomic<bool> startGameRequested{false};

  Guarded<std::string> launcherVersion;
  Guarded<std::string> gameVersion;
  Guarded<std::string> gameVersionText;
  Guarded<std::map<std::string, std::string>> titles;
  Guarded<std::map<std::string, std::string>> pageUrls;
  Guarded<LinkItemList> jumpLinks;
  std::vector<std::pair<std::string, std::string>> posters;  // never filled
  std::vector<LinkGroup> newsGroups;                          // never filled
  Guarded<std::string> activityUrl;

 private:
  friend struct ShowMsgBoxTask;
  friend struct ShowOptionsBoxTask;

  LauncherData();
  ~LauncherData();

  // Writes s to "EnvConfig.json"; once the new file is in place, s is in
  // force and whenInForce runs. True when the file is on disk.
  bool SaveInForce(const LauncherSetting& s, const std::function<void()>& whenInForce);

  Guarded<MsgBoxFactory> msgBoxFactory_;
  std::vector<std::unique_ptr<State>> retiredStates_;  // thread 1 only
  int stateCallDepth_ = 0;                              // thread 1 only
  Guarded<OptionsBoxFactory> optionsBoxFactory_;
  Guarded<PageOpener> pageOpener_;
  // Thread 0: the settings file in force was not flushed.
  bool settingsUnflushed_ = false;
};

// A message-box request: a key names a language text; an empty key leaves
// the literal beside it in use. A button with neither is hidden.
struct ShowMsgBoxTask {
  ui::WindowHandle parent = ui::kNoWindow;  // none: the main window
  std::string titleKey;
  std::string titleText;
  std::string contentKey;
  std::string contentText;
  // Literal text shown right after the content (the update-error box puts
  // its reason and detail after the language text).
  std::string contentSuffix;
  std::string noKey;
  std::string yesKey;
  std::string noText;
  std::string yesText;
  LauncherData::MsgBoxResult callback;

  void operator()() const;  // thread 0
};

struct ShowOptionsBoxTask {
  ui::WindowHandle parent = ui::kNoWindow;  // always the main window
  std::string contentKey;
  std::string groupName;
  std::vector<std::string> optionKeys;
  int32_t selectedIndex = 0;
  std::string okKey;
  LauncherData::MsgBoxResult callback;

  void operator()() const;  // thread 0
};

static_assert(std::atomic<StateSnapshot>::is_always_lock_free);
