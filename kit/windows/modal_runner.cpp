/*
 * Each dialog runs on a thread of its own, kept as a Runner whose done flag is raised once the
 * dialog has been deleted. Finished runners are joined at the start of the next DoModal, and
 * CancelAllThreads joins whatever is left, finished or not, after cancelling waiting folder
 * pickers.
 */
#include "kit/windows/modal_runner.h"

#include <atomic>
#include <future>
#include <system_error>

#include "kit/windows/folder_picker.h"

namespace ui {

struct AsyncModalRunnerManager::Runner {
  std::thread thread;
  std::atomic<bool> done{false};
};

AsyncModalRunnerManager& AsyncModalRunnerManager::GetInstance() {
  static AsyncModalRunnerManager manager;
  return manager;
}

AsyncModalRunnerManager::~AsyncModalRunnerManager() { CancelAllThreads(); }

bool AsyncModalRunnerManager::DoModal(std::unique_ptr<ModalWndBase> dialog) {
  if (!dialog) return false;
  ReapFinished();
  auto runner = std::make_unique<Runner>();
  Runner* raw = runner.get();
  std::promise<void> started;
  std::future<void> running = started.get_future();
  try {
    runner->thread = std::thread([raw, dialog = std::move(dialog), started = std::move(started)]() mutable {
      // The promise is set before ShowModal, so DoModal waits only for the thread to start, not
      // for the dialog to end.
      started.set_value();
      dialog->ShowModal();
      dialog.reset();
      // Raised only after the dialog is deleted, so a runner found done has only to return before
      // it can be joined.
      raw->done = true;
    });
  } catch (const std::system_error&) {
    return false;
  }
  running.wait();
  std::lock_guard<std::mutex> lock(mutex_);
  runners_.push_back(std::move(runner));
  return true;
}

void AsyncModalRunnerManager::ReapFinished() {
  // Finished runners are moved out under the lock and joined after it is released, so no join
  // holds mutex_.
  std::vector<std::unique_ptr<Runner>> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = runners_.begin(); it != runners_.end();) {
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = runners_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& runner : finished) runner->thread.join();
}

void AsyncModalRunnerManager::CancelAllThreads() {
  // Cancelling first lets the pickers' ShowModal calls return, so their threads can end before the
  // joins below.
  CancelPendingFolderPickers();
  std::vector<std::unique_ptr<Runner>> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap leaves runners_ empty, and the joins run outside the lock.
    all.swap(runners_);
  }
  for (auto& runner : all) runner->thread.join();
}

}  // namespace ui
