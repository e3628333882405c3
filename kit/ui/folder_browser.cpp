/*
 * Folder picker window built from an inline skin: it lists the subfolders of the current folder,
 * enters one when it is selected, and reports the chosen folder, or nullopt, through done_.
 * Selecting a list item posts Navigate as a task because Navigate empties and refills the list
 * that raised the event. Finish runs the callback at most once, whether reached from OK, Cancel,
 * Escape, the system close command or the destructor.
 */
#include "kit/ui/folder_browser.h"

#include <utility>

#include "kit/base/thread.h"
#include "kit/ui/box.h"
#include "kit/ui/label.h"
#include "kit/ui/window_registry.h"
#include "platform/files.h"

namespace ui {

namespace {

constexpr char kSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="520,420" caption="0,0,0,40" shadowattached="false">
  <VBox bkcolor="white" padding="16,8,16,16" childmargin="8">
    <Label name="title" height="32" align="left vcenter" normaltextcolor="black"/>
    <Label name="path" height="24" align="left vcenter" normaltextcolor="gray7f"/>
    <VListBox name="folders" vscrollbar="true" childmargin="2" bkcolor="transbkblack_p5"/>
    <HBox height="36" childmargin="12">
      <Control/>
      <Button name="btn_cancel" width="110" bkcolor="grayb4" normaltextcolor="white" cursortype="hand"/>
      <Button name="btn_ok" width="110" bkcolor="blue" normaltextcolor="white" cursortype="hand"/>
    </HBox>
  </VBox>
</Window>
)";

// "/a/b" gives "/a"; "/a" (slash at 0) and a name with no slash give "/".
std::string ParentOf(const std::string& folder) {
  const auto slash = folder.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return folder.substr(0, slash);
}

// Keeps the root from producing "//name".
std::string JoinFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Used when the language strings have no text for the id.
std::string TextOr(const std::string& id, const std::string& fallback) {
  const std::string text = MultiLanguage::GetStringViaID(id);
  return text.empty() ? fallback : text;
}

}  // namespace

FolderBrowserWindow::FolderBrowserWindow(std::string title, const std::string& initialFolder,
                                         FolderPickedFunction done)
    : title_(std::move(title)), folder_(PickerStartFolder(initialFolder)), done_(std::move(done)) {}

// Destroying the window without a choice reports nullopt; after an earlier Finish this does
// nothing.
FolderBrowserWindow::~FolderBrowserWindow() { Finish(std::nullopt); }

// The skin comes from kSkin; path only labels it.
bool FolderBrowserWindow::ReadSkin(std::string* bytes, std::string* path) {
  *bytes = kSkin;
  *path = "folder browser";
  return true;
}

void FolderBrowserWindow::InitWindow() {
  if (auto* title = FindControlAs<Label>("title")) title->SetText(title_);
  if (auto* ok = FindControlAs<Button>("btn_ok")) {
    ok->SetText(TextOr("STRING_CONFIRM", "OK"));
    // OK reports the folder currently listed.
    ok->AttachClick(WeakEvent(*this, [this](const EventArgs&) {
      Finish(folder_);
      return true;
    }));
    ok->SetFocus();
  }
  if (auto* cancel = FindControlAs<Button>("btn_cancel")) {
    cancel->SetText(TextOr("STRING_CANCEL", "Cancel"));
    cancel->AttachClick(WeakEvent(*this, [this](const EventArgs&) {
      Finish(std::nullopt);
      return true;
    }));
  }
  if (auto* list = FindControlAs<ListBox>("folders")) {
    // Entering a folder rebuilds the list: do it after the select event.
    list->AttachSelect(WeakEvent(*this, [this, list](const EventArgs& args) {
      // wParam carries the selected item's index; a missing item is ignored.
      Control* item = list->GetItemAt(static_cast<int>(args.wParam));
      if (item == nullptr) return true;
      // The data id holds the target path that Navigate stored on the item.
      const std::string target = item->GetDataID();
      // The weak callback is dropped if the window is gone before the task runs.
      nbase::ThreadManager::PostTask(kUiThread, ToWeakCallback([this, target] { Navigate(target); }));
      return true;
    }));
  }
  // Falls back to the root when the start folder cannot be listed.
  if (!Navigate(folder_)) Navigate("/");
}

bool FolderBrowserWindow::Navigate(const std::string& folder) {
  std::vector<platform::DirectoryEntry> entries;
  // When listing fails, folder_ and the list stay as they were.
  if (!platform::ListDirectory(folder, entries)) return false;
  folder_ = folder;
  if (auto* path = FindControlAs<Label>("path")) path->SetText(folder_);
  auto* list = FindControlAs<ListBox>("folders");
  if (list == nullptr) return true;
  list->RemoveAll();
  auto addItem = [list](const std::string& name, const std::string& target) {
    auto item = std::make_unique<ListContainerElement>();
    item->SetName(name);
    item->SetDataID(target);
    item->SetFixedHeight(GlobalManager::Scale(28));
    item->SetAttribute("hotcolor", "bk_listitem_hovered");
    item->SetAttribute("cursortype", "hand");
    auto label = std::make_unique<Label>();
    label->SetText(name);
    label->SetAttribute("align", "left vcenter");
    label->SetAttribute("textpadding", "8,0,8,0");
    // The label ignores the mouse so hits land on the item.
    label->SetMouseEnabled(false);
    item->Add(std::move(label));
    list->Add(std::move(item));
  };
  // The root gets no ".." item.
  if (folder_ != "/") addItem("..", ParentOf(folder_));
  for (const auto& entry : entries) {
    // Skips non-folders and names starting with '.', which include "." and "..".
    if (entry.kind != platform::EntryKind::kDirectory || entry.name.empty() || entry.name[0] == '.') continue;
    addItem(entry.name, JoinFolder(folder_, entry.name));
  }
  return true;
}

// Closing from the system menu reports nullopt and bypasses the base handler.
LRESULT FolderBrowserWindow::OnSysCommand(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (wParam == SC_CLOSE) {
    Finish(std::nullopt);
    return 0;
  }
  return WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}

LRESULT FolderBrowserWindow::OnKeyDown(uint32_t, WPARAM wParam, LPARAM, bool& handled) {
  // Only Escape is handled; every other key is left unhandled.
  handled = wParam == kKeyEscape;
  if (handled) Finish(std::nullopt);
  return 0;
}

// done_ is emptied before Close, so a second Finish reached while closing returns early; the
// callback runs last.
void FolderBrowserWindow::Finish(std::optional<std::string> folder) {
  if (!done_) return;
  auto done = std::move(done_);
  done_ = nullptr;
  if (IsCreated()) {
    EnableOwner();
    Close(0);
  }
  done(std::move(folder));
}

}  // namespace ui
