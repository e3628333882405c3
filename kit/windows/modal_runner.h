// The modal runner: a dialog whose ShowModal blocks (a folder picker) runs
// on a short-lived thread of its own, so the UI thread keeps running. The
// dialog hands its answer to the UI thread by posting it there.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ui {

class ModalWndBase {
 public:
  virtual ~ModalWndBase() = default;
  // Runs on the runner's thread; returns when the dialog is done.
  virtual void ShowModal() = 0;
};

class AsyncModalRunnerManager {
 public:
  static AsyncModalRunnerManager& GetInstance();
  ~AsyncModalRunnerManager();

  // Starts a thread that runs dialog->ShowModal() and then deletes the
  // dialog; returns once that thread runs. False when no thread could be
  // started (the dialog is deleted then, without being shown).
  bool DoModal(std::unique_ptr<ModalWndBase> dialog);
  // Cancels the kit's folder pickers still waiting and waits for every
  // runner thread. The UI kit's shutdown calls it.
  void CancelAllThreads();

 private:
  struct Runner;
  void ReapFinished();

  std::mutex mutex_;
  std::vector<std::unique_ptr<Runner>> runners_;
};

}  // namespace ui
