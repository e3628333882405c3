/*
 * Lets a folder be chosen in two ways: on the UI thread with a callback, or from another thread
 * that blocks until the answer comes. ShowFolderPicker tries the installed backend's native picker
 * first and otherwise hands a FolderBrowserWindow to the kit. BrowseForFolder registers a shared
 * PickerRequest in a process-wide pending set, posts a task to the UI thread that calls
 * ShowFolderPicker, and waits on the request's condition variable. An AnswerGuard shared by that
 * task and its callback answers nullopt if both are destroyed unanswered,
 * CancelPendingFolderPickers answers every registered request with nullopt, and
 * PickerRequest::Answer keeps only the first answer.
 */
#include "kit/ui/folder_picker.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "kit/base/thread.h"
#include "kit/ui/folder_browser.h"
#include "kit/ui/window_registry.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace ui {

namespace {

// One BrowseForFolder waiting on a runner thread.
struct PickerRequest {
  std::mutex mutex;
  std::condition_variable answered;
  // Set by the first Answer and tested by the waiter's predicate, so a notify that comes before
  // the wait starts is not lost.
  bool done = false;
  std::optional<std::string> folder;

  void Answer(std::optional<std::string> value) {
    std::lock_guard<std::mutex> lock(mutex);
    // A later answer is dropped, such as a cancel racing the picker or the guard's destructor
    // after a real answer, so the first answer wins.
    if (done) return;
    done = true;
    folder = std::move(value);
    answered.notify_all();
  }
};

// Answers "cancelled" when the last holder lets go without an answer (the
// UI thread dropped the task, or the picker went away unanswered).
struct AnswerGuard {
  std::shared_ptr<PickerRequest> request;
  ~AnswerGuard() {
    if (request) request->Answer(std::nullopt);
  }
};

struct Pending {
  std::mutex mutex;
  // The set shares ownership, so a cancel can still reach a request. Only the waiter removes its
  // own entry, once it has its answer.
  std::set<std::shared_ptr<PickerRequest>> requests;
};

Pending& GetPending() {
  // A function-local static, initialised once and thread-safely on first use.
  static Pending pending;
  return pending;
}

}  // namespace

// Example: "/home/u/docs//" loses its trailing slashes to become "/home/u/docs" and is returned if
// it is a directory. A lone "/" stays as it is, and a relative "docs" falls through to HOME.
std::string PickerStartFolder(const std::string& initialFolder) {
  std::string start = initialFolder;
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  if (!start.empty() && start.front() == '/' && platform::IsDirectory(start)) return start;
  return platform::GetEnvironmentVariable("HOME").value_or("/");
}

void ShowFolderPicker(WindowHandle owner, const std::string& title, const std::string& initialFolder,
                      FolderPickedFunction done) {
  // The desktop's picker starts where the kit's would, never in a list of
  // recent files.
  const std::string start = PickerStartFolder(initialFolder);
  WindowImplBase* ownerWindow = WindowImplBase::FromHandle(owner);
  // An unknown handle becomes kNoWindow, so the kit's browser is created without an owner.
  if (ownerWindow == nullptr) owner = kNoWindow;
  NativeWindow* ownerNative = ownerWindow != nullptr ? ownerWindow->GetNativeWindow() : nullptr;
  // done is passed by value from an lvalue, so this is a copy and done stays intact for the
  // fallback when the backend returns false.
  if (GetWindowBackend().ShowNativeFolderPicker(ownerNative, title, start, done)) return;
  auto browser = std::make_unique<FolderBrowserWindow>(title, start, std::move(done));
  if (browser->Create(owner, title) == kNoWindow) return;  // the browser's end answers "cancelled"
  FolderBrowserWindow* shown = browser.release();  // the kit owns it now
  shown->DisableOwner();
  shown->CenterWindow();
  shown->ShowWindow(true, true);
}

std::optional<std::string> BrowseForFolder(WindowHandle owner, const std::string& title,
                                           const std::string& initialFolder) {
  auto request = std::make_shared<PickerRequest>();
  {
    Pending& pending = GetPending();
    std::lock_guard<std::mutex> lock(pending.mutex);
    pending.requests.insert(request);
  }
  {
    // The guard lives in this block, so the waiter's own reference is gone before the wait. Only
    // the posted task and then the callback hold it, and dropping them answers "cancelled" instead
    // of leaving the wait stuck forever.
    std::shared_ptr<AnswerGuard> guard(new AnswerGuard{request});
    nbase::ThreadManager::PostTask(kUiThread, [guard, owner, title, initialFolder] {
      ShowFolderPicker(owner, title, initialFolder, [guard](std::optional<std::string> folder) {
        guard->request->Answer(std::move(folder));
      });
    });
  }
  std::optional<std::string> folder;
  {
    std::unique_lock<std::mutex> lock(request->mutex);
    // The predicate covers spurious wakeups and answers that arrive before the wait begins.
    request->answered.wait(lock, [&] { return request->done; });
    folder = request->folder;
  }
  Pending& pending = GetPending();
  std::lock_guard<std::mutex> lock(pending.mutex);
  pending.requests.erase(request);
  return folder;
}

void CancelPendingFolderPickers() {
  std::set<std::shared_ptr<PickerRequest>> requests;
  {
    Pending& pending = GetPending();
    std::lock_guard<std::mutex> lock(pending.mutex);
    // The set is copied under the lock, and the answers are given outside it. Answer never runs
    // while the pending mutex is held, and the copies keep each request alive even if its waiter
    // erases it meanwhile.
    requests = pending.requests;
  }
  for (const auto& request : requests) request->Answer(std::nullopt);
}

}  // namespace ui
