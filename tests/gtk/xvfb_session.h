// GTK tests under a real X server: Xvfb on a display it picks itself,
// programs run with a time limit, thread 0 run inside GTK's main loop, and
// the helpers the tests drive and photograph the screen with.
#pragma once

#include <cairo.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/base/thread.h"
#include "kit/gtk/gtk_backend.h"
#include "kit/skin/global_manager.h"
#include "kit/windows/cef_control.h"
#include "kit/windows/window_registry.h"
#include "platform/process.h"
#include "platform/resources.h"

extern char** environ;

namespace gtk_test {

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Xvfb on a display number it picks itself (-displayfd), stopped with the object.
class VirtualDisplay {
 public:
  // screen: "<width>x<height>x<depth>".
  explicit VirtualDisplay(const std::string& screen = "1024x768x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string writeFd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", writeFd, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& name() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Points this process at the display and starts the GTK backend at scale 1.
// GTK keeps the first display it opened: one per test process.
inline bool UseGtkBackendOn(const VirtualDisplay& display) {
  if (display.name().empty()) return false;
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus in a test
  if (!ui::UseGtkBackend()) return false;
  ui::GlobalManager::SetDpiScale(1.0);
  return true;
}

// The launcher's own skin and language from the linked archive, drawn with
// Noto Sans, and the browser runtime with its data in cefFolder: what the
// launcher's windows need before the first one opens.
inline bool StartLauncherSkinWithBrowser(const std::string& cefFolder) {
  if (!nim_comp::CefManager::GetInstance()->Initialize(cefFolder)) return false;
  ui::GlobalManager::SetSystemFontFamilies("Noto Sans", "Noto Sans", "Noto Sans");
  if (!ui::GlobalManager::OpenResZip(platform::FindResource("RESOURCES", 129))) return false;
  ui::GlobalManager::Startup("resources/", {}, false, "themes/default", "vi");
  return true;
}

inline uint32_t PixelOfPng(const std::string& path, int x, int y) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  uint32_t pixel = 0;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(image) &&
      y < cairo_image_surface_get_height(image)) {
    const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    pixel = reinterpret_cast<const uint32_t*>(row)[x] | 0xff000000u;
  }
  cairo_surface_destroy(image);
  return pixel;
}

// Runs a program with a 30 s limit; its exit code.
inline int Run(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"timeout", "30"});
  return platform::SpawnAndWait(argv);
}

// Runs fn on thread 0 from the driving thread and waits for its result.
template <typename T>
T OnUi(std::function<T()> fn) {
  std::promise<T> result;
  nbase::ThreadManager::PostTask(ui::kUiThread, [&] { result.set_value(fn()); });
  return result.get_future().get();
}

// Waits up to 30 s for a visible window whose title matches titlePattern
// (xdotool's --name, a regular expression). Looked for anew every 50 ms: a
// window that vanishes while xdotool walks the tree (the web runtime makes
// and drops windows of its own) ends that one search with an X error, not
// the wait, as xdotool's own --sync would.
inline bool WaitForVisibleWindow(const std::string& titlePattern) {
  const std::string search =
      "xdotool search --onlyvisible --name '" + titlePattern + "' 2>/dev/null | grep -q .";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    if (platform::SpawnAndWait({"sh", "-c", search}) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// The CRITICAL messages that reach GLib's default log handler while the
// object lives, from any thread (GTK's and GLib's failed checks among
// them); every message still goes on to GLib's own handler.
class CriticalsLogged {
 public:
  CriticalsLogged() { g_log_set_default_handler(&Log, this); }
  ~CriticalsLogged() { g_log_set_default_handler(&g_log_default_handler, nullptr); }
  CriticalsLogged(const CriticalsLogged&) = delete;
  CriticalsLogged& operator=(const CriticalsLogged&) = delete;

  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  static void Log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
    if ((level & G_LOG_LEVEL_CRITICAL) != 0) {
      auto* self = static_cast<CriticalsLogged*>(data);
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->messages_.push_back(std::string(domain != nullptr ? domain : "") + ": " + message);
    }
    g_log_default_handler(domain, level, message, nullptr);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

// Thread 0 on the test's own thread, inside GTK's main loop.
class GtkUiThread : public nbase::FrameworkThread {
 public:
  GtkUiThread(std::function<void(GtkUiThread*)> init, std::function<void()> cleanup = {})
      : nbase::FrameworkThread("gtk ui"), init_(std::move(init)), cleanup_(std::move(cleanup)) {}
  void Quit() { message_loop()->Quit(); }

 protected:
  void Init() override {
    nbase::ThreadManager::RegisterThread(ui::kUiThread);
    init_(this);
  }
  void Cleanup() override {
    if (cleanup_) cleanup_();
    nbase::ThreadManager::UnregisterThread();
  }

 private:
  std::function<void(GtkUiThread*)> init_;
  std::function<void()> cleanup_;
};

}  // namespace gtk_test
