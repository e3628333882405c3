// Picking a folder: the desktop's own picker where the backend has one,
// else a folder browser drawn by the kit (which also works headless).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kit/ui/window_handle.h"

namespace ui {

using FolderPickedFunction = std::function<void(std::optional<std::string> folder)>;

// On the UI thread: shows a picker over owner (which it keeps disabled
// while it is open; kNoWindow for none), starting in initialFolder (the
// home folder when that is not a folder). done runs once on the UI thread
// with the chosen folder, or with nullopt when the picker was cancelled or
// could not be shown.
void ShowFolderPicker(WindowHandle owner, const std::string& title, const std::string& initialFolder,
                      FolderPickedFunction done);

// Where a picker starts: initialFolder (an absolute path, trailing "/"
// dropped) when it is a folder, else the home folder, else "/".
std::string PickerStartFolder(const std::string& initialFolder);

// From a modal runner's thread: asks the UI thread for a picker and waits
// for its answer. nullopt when it was cancelled, and also when the UI
// thread dropped the request or the runner manager cancelled its threads.
std::optional<std::string> BrowseForFolder(WindowHandle owner, const std::string& title,
                                           const std::string& initialFolder = {});

// Answers every BrowseForFolder still waiting with nullopt.
void CancelPendingFolderPickers();

}  // namespace ui
