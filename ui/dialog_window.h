// The base of the launcher's dialog windows (MsgBox, OptionsBox,
// SetupPathForm, SettingForm): the close they share (MsgBox::Close), their
// one answer per dialog, and how a dialog is opened over its owner.
//
// Everything here runs on the UI thread (thread 0).
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/base/thread.h"
#include "kit/ui/window_impl_base.h"
#include "kit/ui/window_registry.h"

// The style every dialog is created with: caption, system menu, thick frame
// and minimise box.
inline constexpr uint32_t kDialogStyle = 0x00CE0000;

class DialogWindow : public ui::WindowImplBase {
 public:
  using ResultCallback = std::function<void(int32_t)>;

  // The shared close: the owner is enabled and focused again (once no other
  // dialog still holds it), then the window fades out and is destroyed.
  // A closing dialog ignores further closes.
  void Close(int code = 0) override;

  // Creates dialog over owner, then disables the owner, centres the dialog
  // on it and shows it with the focus. From then on the kit owns the
  // dialog. Null when no window could be made (the dialog is deleted).
  template <typename D>
  static D* Open(std::unique_ptr<D> dialog, ui::WindowHandle owner, const std::string& windowText);

 protected:
  // The first close gesture: starts the close and returns true. Every later
  // one (a second click, key or close during the fade) returns false, so
  // the dialog answers once.
  bool CloseForAnswer();
  // Posts callback with answer to thread 0; never runs it here, so the
  // answer arrives on a later turn of the UI loop. An empty callback posts
  // nothing.
  static void PostAnswer(const ResultCallback& callback, int32_t answer);

 private:
  bool answered_ = false;
};

template <typename D>
D* DialogWindow::Open(std::unique_ptr<D> dialog, ui::WindowHandle owner, const std::string& windowText) {
  assert(nbase::ThreadManager::QueryThreadId() == ui::kUiThread && "dialogs are made on thread 0");
  if (dialog->Create(owner, windowText, kDialogStyle, 0, true, {}) == ui::kNoWindow) return nullptr;
  D* shown = dialog.release();  // the kit deletes it after its window is destroyed
  if (!shown->IsCreated()) return nullptr;
  shown->DisableOwner();
  shown->CenterWindow();
  shown->ShowWindow(true, true);
  return shown;
}
