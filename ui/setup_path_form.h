// The install-path dialog over the main window (skin "setup/skin.xml"): the
// install folder, the space the game needs and the space free where it
// goes, a "change" button that opens the folder picker (a picked folder the
// game can be written into is stored as the game folder at once), and OK or
// cancel. It answers 1 for OK
// or ENTER and 0 for the close button, ESC or the system close, once, on
// thread 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kit/controls/label.h"
#include "ui/dialog_window.h"

// The space the game needs, in bytes (1.5 G); less free space shows red.
inline constexpr uint64_t kGameNeedBytes = 0x60000000;

class SetupPathForm : public DialogWindow {
 public:
  using ResultCallback = DialogWindow::ResultCallback;
  // Reads a folder's disk space: total and free to the caller. The default
  // is GetDiskFreeBytes.
  using DiskSpaceReader = std::function<bool(const std::string& path, uint64_t& total, uint64_t& free)>;

  SetupPathForm() = default;

  // Creates the dialog over owner (the main window), disables the owner,
  // centres and shows it. Null when no window could be made.
  static SetupPathForm* Show(ui::WindowHandle owner, ResultCallback callback);

  std::string GetWindowClassName() const override { return "SetupPathForm"; }
  std::string GetSkinFolder() override { return "setup"; }
  void InitWindow() override;
  ui::LRESULT OnSysCommand(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override;
  ui::LRESULT OnKeyDown(uint32_t message, ui::WPARAM wParam, ui::LPARAM lParam, bool& handled) override;

  // Reads the free space where path lies and refreshes the three texts;
  // with store, path also becomes the game folder. When the space cannot
  // be read, or a stored folder cannot be saved, the invalid-folder box is
  // asked for over this dialog and nothing changes.
  void UpdateSpace(const std::string& path, bool store);
  // Whether a folder picker opened by this dialog is still open.
  bool IsPickerOpen() const { return pickerOpen_; }

  static void SetDiskSpaceReaderForTesting(DiskSpaceReader reader);

 private:
  bool OnClicked(const ui::EventArgs& args);
  // Confirms, unless the game folder cannot be written.
  void OnOk();
  void OnCancel();
  void OnChangePath();
  // A picked folder the game cannot be written into is refused: the one
  // in force stays.
  void OnFolderPicked(int32_t ok, const std::string& path);

  ui::Label* textSetPath_ = nullptr;
  ui::Label* lableNeedSpace_ = nullptr;
  ui::Label* lableFreeSpace_ = nullptr;
  ResultCallback callback_;  // set once the window exists
  bool pickerOpen_ = false;  // one picker at a time
};
