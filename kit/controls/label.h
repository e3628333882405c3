// Text controls: Label (text or language id, font, state colours, text
// alignment and padding) and Button (a label with state images that clicks).
#pragma once

#include <string>

#include "kit/controls/control.h"

namespace ui {

class Label : public Control {
 public:
  Label();
  std::string GetType() const override { return "Label"; }
  void SetAttribute(const std::string& name, const std::string& value) override;

  // A literal text; forgets any language id.
  virtual void SetText(const std::string& text);
  // Shows the language text of id (looked up when drawn).
  void SetTextId(const std::string& id);
  const std::string& GetTextId() const { return textId_; }
  // The text shown: the language text of the id, or the literal text.
  std::string GetText() const;

  void SetFont(const std::string& fontId);
  const std::string& GetFont() const { return fontId_; }
  void SetTextColor(ControlState state, const std::string& colorName);
  std::string GetTextColor(ControlState state) const;
  unsigned GetTextStyle() const { return textStyle_; }
  void SetTextPadding(const UiRect& padding);  // device pixels
  const UiRect& GetTextPadding() const { return textPadding_; }

  UiSize EstimateSize(UiSize available) override;
  // Wrapped text is cut at the bottom with an ellipsis when the label is
  // laid out shorter than its text.
  bool CanBeShortened() const override;

 protected:
  void PaintText(RenderContext& render) override;
  // Applies "align" words ("left center right top vcenter bottom", also
  // "hcenter"); a vertical word makes the text single-line.
  void ApplyAlignText(const std::string& words);
  UiSize EstimateText(UiSize available) const;
  // The colour name in force for the current state, or empty.
  virtual std::string TextColorForState() const;

  unsigned textStyle_;

 private:
  std::string text_;
  std::string textId_;
  std::string fontId_;
  std::string textColors_[4];
  UiRect textPadding_;
};

class Button : public Label {
 public:
  Button();
  std::string GetType() const override { return "Button"; }
  UiSize EstimateSize(UiSize available) override;
  // The click event, then the reserved names act on the window:
  // "closebtn", "minbtn", "maxbtn", "restorebtn".
  void Activate() override;
  // ENTER and SPACE click a focused button.
  bool OnKeyDown(int key, unsigned modifiers = kModNone) override;
};

}  // namespace ui
