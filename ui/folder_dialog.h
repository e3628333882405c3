// The folder picker of the install-path dialog and the settings page: the
// desktop's folder chooser where there is one, else the kit's browser. It
// runs on a thread of the kit's modal runner, so the UI thread keeps
// running, and its answer is posted to thread 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kit/ui/modal_runner.h"
#include "kit/ui/window_handle.h"

class FolderDialog : public ui::ModalWndBase {
 public:
  // 1 and the chosen folder, or 0 and an empty text (cancelled, or the
  // picker was released at shutdown). Runs on thread 0.
  using ResultCallback = std::function<void(int32_t ok, const std::string& path)>;

  FolderDialog(std::string title, ui::WindowHandle owner, ResultCallback callback);
  ~FolderDialog() override;

  // On the runner's thread: shows the picker owned by the opener's window
  // and waits for it, then posts the answer to thread 0.
  void ShowModal() override;

  // Thread 0: builds the picker titled with the language text of
  // "STRING_SELECT_PATH" over owner and hands it to the modal runner.
  // False when no runner thread could start (no answer will come).
  static bool Open(ui::WindowHandle owner, ResultCallback callback);

 private:
  std::string title;
  std::string path;  // the chosen folder
  ui::WindowHandle owner;
  ResultCallback callback;
};
