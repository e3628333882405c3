// The kit's own folder browser: the current folder, its subfolders (a
// click enters one, ".." goes up), OK to choose the folder shown and
// Cancel. ESC and the window's close cancel. Built in code, so it needs no
// skin file; colours and fonts come from "global.xml".
#pragma once

#include <string>

#include "kit/windows/folder_picker.h"
#include "kit/windows/window_impl_base.h"

namespace ui {

class FolderBrowserWindow : public WindowImplBase {
 public:
  FolderBrowserWindow(std::string title, const std::string& initialFolder, FolderPickedFunction done);
  ~FolderBrowserWindow() override;

  std::string GetSkinFolder() override { return ""; }
  std::string GetWindowClassName() const override { return "FolderBrowser"; }
  void InitWindow() override;
  LRESULT OnSysCommand(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnKeyDown(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled) override;

  const std::string& GetCurrentFolder() const { return folder_; }
  // Shows folder's subfolders; false (nothing changes) when it cannot be read.
  bool Navigate(const std::string& folder);

 protected:
  bool ReadSkin(std::string* bytes, std::string* path) override;

 private:
  void Finish(std::optional<std::string> folder);

  std::string title_;
  std::string folder_;
  FolderPickedFunction done_;
};

}  // namespace ui
