// The clipboard's text, as the edit field cuts, copies and pastes it. A
// window backend installs the desktop's clipboard; until then (and in the
// headless backend's place) a clipboard inside the process serves.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ui {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const std::string& text) = 0;
  // done runs on the UI thread, at once or later, with the text, or with
  // nullopt when the clipboard holds no text.
  virtual void RequestText(std::function<void(std::optional<std::string>)> done) = 0;
};

// A clipboard inside the process; it answers at once.
class MemoryClipboard : public Clipboard {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  void RequestText(std::function<void(std::optional<std::string>)> done) override {
    if (done) done(text_);
  }
  const std::optional<std::string>& GetText() const { return text_; }

 private:
  std::optional<std::string> text_;
};

// The clipboard in use.
Clipboard& GetClipboard();
// Installs a clipboard that its owner keeps alive; the owner installs null
// (the process's own clipboard) before it goes, if it is still installed.
void SetClipboard(Clipboard* clipboard);

}  // namespace ui
