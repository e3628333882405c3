// A single-line edit field: typed text, optionally digits only; raises
// text-change on every change of its text, kill-focus when it loses the
// focus and return on ENTER when asked to ("wantreturnmsg").
#pragma once

#include <string>

#include "kit/controls/label.h"

namespace ui {

class RichEdit : public Label {
 public:
  RichEdit();
  std::string GetType() const override { return "RichEdit"; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  // Raises text-change when the text differs from the one shown.
  void SetText(const std::string& text) override;
  bool IsNumberOnly() const { return numberOnly_; }
  void SetNumberOnly(bool on) { numberOnly_ = on; }
  void SetLimitText(int maxChars) { limit_ = maxChars; }

  bool OnKeyDown(int key) override;
  void OnChar(const std::string& text) override;

 protected:
  void PaintStatusImage(RenderContext& render) override;
  void PaintText(RenderContext& render) override;

 private:
  bool numberOnly_ = false;
  bool wantReturn_ = false;
  int limit_ = -1;  // characters; below 0 no limit
  std::string focusedImage_;
};

}  // namespace ui
