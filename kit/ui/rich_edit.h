// A single-line edit field: a caret moved by the mouse and by Left, Right,
// Home and End; Backspace and Delete at the caret; a selection made with
// Shift and the arrows or by dragging; Ctrl+A; cut, copy and paste through
// the backend's clipboard; text wider than the field scrolls with the
// caret. Optionally digits only and limited in length. It raises
// text-change on every change of its text, kill-focus when it loses the
// focus and return on ENTER when asked to ("wantreturnmsg").
//
// Positions (caret, selection) are byte offsets into the UTF-8 text and
// always stand between whole characters. Input-method composition is not
// supported: text arrives as typed characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "kit/ui/label.h"

namespace ui {

struct CaretStops;

class RichEdit : public Label {
 public:
  RichEdit();
  std::string GetType() const override { return "RichEdit"; }
  void SetAttribute(const std::string& name, const std::string& value) override;
  // Replaces the text; the caret goes to its end, the selection is
  // dropped. Raises text-change when the text differs from the one shown;
  // a text-change handler that sets the text again is not called again
  // for that change (so a handler that rewrites the text cannot recurse).
  void SetText(const std::string& text) override;
  bool IsNumberOnly() const { return numberOnly_; }
  void SetNumberOnly(bool on) { numberOnly_ = on; }
  // The most characters the field takes from the user; below 0 no limit.
  void SetLimitText(int maxChars) { limit_ = maxChars; }

  // --- Caret and selection ---
  size_t GetCaret() const { return caret_; }
  // The selected range [first, second); empty when both are equal.
  std::pair<size_t, size_t> GetSel() const;
  std::string GetSelText() const;
  // Selects [start, end) (clamped to whole characters); the caret stands at end.
  void SetSel(size_t start, size_t end);
  void SelectAll();
  // Replaces the selection (or inserts at the caret) as typing would: the
  // digits-only filter and the length limit apply; raises text-change.
  void ReplaceSel(const std::string& text);
  void Cut();
  void Copy() const;
  // The clipboard's text arrives at once or later; it is inserted as typed.
  void Paste();
  // How far the text is scrolled left, in pixels.
  int GetScrollX() const { return scrollX_; }

  bool OnKeyDown(int key, unsigned modifiers = kModNone) override;
  void OnChar(const std::string& text) override;
  void OnMouseDown(UiPoint point) override;
  void OnMouseMove(UiPoint point) override;
  void OnMouseUp(UiPoint point, bool inside) override;
  void SetPos(const UiRect& rect) override;

 protected:
  void PaintStatusImage(RenderContext& render) override;
  void PaintText(RenderContext& render) override;

 private:
  CaretStops Stops() const;
  // The text area (inside the text padding) and the x where the text starts.
  UiRect TextArea() const;
  int TextOrigin(int textWidth) const;
  // The stop nearest to a window x.
  size_t HitTest(int x) const;
  // The stop before or after the caret.
  size_t PrevStop(size_t offset) const;
  size_t NextStop(size_t offset) const;
  // Moves the caret; with extend the anchor stays (the selection grows).
  void MoveCaret(size_t offset, bool extend);
  // Sets the text and places caret and anchor, then reports the change.
  void ApplyEdit(std::string text, size_t caret);
  void RaiseTextChange();
  void ScrollToCaret();
  // The typed or pasted text as this field takes it (one line, filtered).
  std::string Accept(const std::string& input) const;

  bool numberOnly_ = false;
  bool wantReturn_ = false;
  int limit_ = -1;  // characters; below 0 no limit
  std::string focusedImage_;
  size_t caret_ = 0;
  size_t anchor_ = 0;
  int scrollX_ = 0;
  bool dragging_ = false;
  bool inTextChange_ = false;
};

}  // namespace ui
