// Beside the X server of virtual_display.h: programs run with a time limit
// and thread 0 run inside GTK's main loop.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/thread.h"
#include "kit/windows/window_registry.h"
#include "platform/process.h"
#include "tests/gtk/virtual_display.h"

namespace gtk_test {

// Runs a program with a 30 s limit; its exit code.
inline int Run(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"timeout", "30"});
  return platform::SpawnAndWait(argv);
}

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
