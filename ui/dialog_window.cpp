#include "ui/dialog_window.h"

#include <utility>

#include "app/launcher_data.h"
#include "kit/base/thread.h"

void DialogWindow::Close(int code) {
  if (IsClosing()) return;
  // The owner gets its input back before the fade, not after it.
  EnableOwner();
  ui::WindowImplBase::Close(code);
}

bool DialogWindow::CloseForAnswer() {
  if (answered_ || IsClosing() || !IsCreated()) return false;
  answered_ = true;
  Close(0);
  return true;
}

void DialogWindow::PostAnswer(const ResultCallback& callback, int32_t answer) {
  if (!callback) return;
  nbase::ThreadManager::PostTask(kUiThreadId, [callback, answer] { callback(answer); });
}
