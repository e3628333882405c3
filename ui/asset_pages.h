// The asset panel's pages ("tab_assets" of the main window): nothing, the
// set-up page (the install folder and the install-path dialog), the
// download page (progress, speed, remaining time, pause) and the check page
// (progress of hashing and comparing). The main window creates them once,
// fills each from its item skin, and hands them its notices. Thread 0 only.
#pragma once

#include <cstdint>
#include <string>

#include "kit/controls/box.h"
#include "kit/controls/events.h"
#include "kit/controls/label.h"
#include "kit/controls/progress.h"

namespace MainComponents {

// Page 0, and the base of the others.
class TabAsset : public ui::VBox {
 public:
  // Finds the page's controls in its item skin and binds their handlers;
  // once, after the page was filled and added to the panel.
  virtual void InitControls() {}
  // Forgets the control references; before the pages are removed.
  virtual void ClearControls() {}
  // Refreshes the texts from the model; when the page was just selected.
  virtual void RefreshText() {}
};

class TabAssetSetup : public TabAsset {
 public:
  void InitControls() override;
  void ClearControls() override;
  void RefreshText() override;

  // Click of "btn_set_path": opens the install-path dialog over the main
  // window.
  bool OnClickSetPath(const ui::EventArgs& args);
  // The dialog's answer: 1 starts the installation (without starting the
  // game once it is done) unless the game folder cannot take it, 0 does
  // nothing.
  void OnSetupPathResult(int32_t result);

 private:
  ui::Label* textSetPath = nullptr;
};

class TabAssetDownload : public TabAsset {
 public:
  void InitControls() override;
  void ClearControls() override;
  void RefreshText() override;

  // Byte counts are 64-bit, so a game of any size reads right.
  void SetProgress(int64_t total, int64_t downloaded);
  // speed: the mean bytes per second times 100.
  void SetSpeedAndTime(int64_t remainingSeconds, int64_t speed);
  // The answer to a pause toggle: 1 paused, anything else running. Also sent
  // when a pause ends with its download.
  void SetPaused(int64_t paused);
  // Click of "btn_download_ctrl": disables it until the answer arrives and
  // asks the worker to flip the pause of every transfer.
  bool DownloadCtrlClickHandler(const ui::EventArgs& args);

 private:
  // The pause button is usable only while files download (not while they
  // are applied) and no answer is awaited.
  void RefreshPauseButton();

  bool awaitingPauseAnswer = false;
  ui::Label* textDownloadInfo = nullptr;
  ui::Label* textDownloadTime = nullptr;
  ui::Label* textDownloadSpeed = nullptr;
  ui::Progress* progress = nullptr;
  ui::Button* btnDownloadCtrl = nullptr;
};

class TabAssetCheck : public TabAsset {
 public:
  void InitControls() override;
  void ClearControls() override;

  // Null when the skin lacks them, or after ClearControls.
  ui::Label* CheckLabel() const { return textCheckAsset; }
  ui::Progress* ProgressBar() const { return progress; }

 private:
  ui::Label* textCheckAsset = nullptr;
  ui::Progress* progress = nullptr;
};

}  // namespace MainComponents
