/*
 * Writes the layout files the harness reads, and does so only when LAUNCHER_LAYOUT_PROBE is set.
 * ProbeFolder reads the variable once into a static, and an empty folder turns every function here
 * into a no-op. ProbeLayout walks the control tree depth first from the window's root and writes
 * one tab-separated line for each shown named control. FileOf maps a window title to its file.
 */
#include "kit/gtk/layout_probe.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "kit/controls/box.h"
#include "kit/controls/label.h"
#include "kit/controls/window.h"

namespace ui {
namespace {

const std::string& ProbeFolder() {
  static const std::string folder = [] {
    const char* value = std::getenv("LAUNCHER_LAYOUT_PROBE");
    return std::string(value != nullptr ? value : "");
  }();
  return folder;
}

// Tabs and line breaks inside text would split a field or a record, so they become spaces.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Turns a title into a single file name rather than a subpath, so "a/b" becomes
// "<folder>/a_b.rects".
std::string FileOf(const std::string& title) {
  std::string name = title.empty() ? "untitled" : title;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return ProbeFolder() + "/" + name + ".rects";
}

}  // namespace

void ProbeLayout(const Window& window, const std::string& title, int originX, int originY) {
  if (ProbeFolder().empty() || window.GetRoot() == nullptr) return;
  const std::string path = FileOf(title);
  const std::string temp = path + ".tmp";
  {
    // The stream closes at the end of this block, so the file is complete before the rename.
    std::ofstream out(temp, std::ios::trunc);
    std::function<void(const Control*)> visit = [&](const Control* control) {
      // Returning here skips the whole subtree, so children of a hidden box are never listed.
      if (!control->IsVisible()) return;
      if (!control->GetName().empty()) {
        const UiRect& r = control->GetPos();
        out << control->GetName() << '\t' << originX + r.left << ' ' << originY + r.top << ' '
            << originX + r.right << ' ' << originY + r.bottom << '\t' << (control->IsEnabled() ? 1 : 0) << '\t';
        if (const auto* label = dynamic_cast<const Label*>(control)) {
          out << label->GetTextId() << '\t' << OneLine(label->GetText());
        } else {
          // Two empty fields keep the column count the same as a label's line.
          out << '\t';
        }
        out << '\n';
      }
      if (const auto* box = dynamic_cast<const Box*>(control)) {
        for (int i = 0; i < box->GetCount(); ++i) visit(box->GetItemAt(i));
      }
    };
    visit(window.GetRoot());
  }
  // Renamed into place, so a reader never sees half a file.
  std::rename(temp.c_str(), path.c_str());
}

void ForgetLayout(const std::string& title) {
  if (ProbeFolder().empty()) return;
  std::remove(FileOf(title).c_str());
}

void ProbeWindowEvent(const std::string& title, const char* what) {
  if (ProbeFolder().empty()) return;
  // The log is opened for appending on each call, so events add lines in the order they were
  // reported.
  std::ofstream(ProbeFolder() + "/windows.log", std::ios::app) << OneLine(title) << '\t' << what << '\n';
}

}  // namespace ui
