/*
 * Implements the edit field on top of Label's text. Typed bytes arrive through OnChar, are
 * filtered and appended at the end. Backspace removes the last UTF-8 character, and both paths go
 * through SetText, which raises the text-change event only when the text really changes. Painting
 * swaps in a focused image when one is set and draws a one-pixel caret after the text while
 * focused.
 */
#include "kit/controls/rich_edit.h"

#include <cstdlib>

#include "kit/draw/render.h"
#include "kit/controls/window.h"

namespace ui {

namespace {
size_t CountChars(const std::string& text) {
  size_t n = 0;
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx). For example, "é" is the
  // bytes C3 A9 and counts as 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}
}  // namespace

RichEdit::RichEdit() {
  // Keyboard input must be enabled for the field to take the focus and get keys.
  SetKeyboardEnabled(true);
  SetAttribute("cursortype", "ibeam");
}

void RichEdit::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "number") {
    numberOnly_ = ParseBoolText(value);
  } else if (name == "wantreturnmsg") {
    wantReturn_ = ParseBoolText(value);
  } else if (name == "focusedimage") {
    focusedImage_ = value;
  } else if (name == "limittext" || name == "maxchar") {
    // The limit is in characters, and a negative value means no limit.
    limit_ = std::atoi(value.c_str());
  } else if (name == "multiline" || name == "rich") {
    // One line of plain text is all this field does.
  } else {
    Label::SetAttribute(name, value);
  }
}

void RichEdit::SetText(const std::string& text) {
  // An unchanged literal text raises no event. While a language id is shown, the comparison is
  // skipped and setting always replaces it.
  if (GetTextId().empty() && GetText() == text) return;
  Label::SetText(text);
  SendEvent(kEventTextChange);
}

bool RichEdit::OnKeyDown(int key) {
  if (!IsEnabled()) return false;
  if (key == kKeyReturn) {
    // Returning false lets the caller handle ENTER when the skin did not ask for it.
    if (!wantReturn_) return false;
    SendEvent(kEventReturn);
    return true;
  }
  if (key == kKeyBack) {
    std::string text = GetText();
    if (text.empty()) return true;
    size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.erase(cut);
    SetText(text);
    return true;
  }
  return false;
}

void RichEdit::OnChar(const std::string& typed) {
  if (!IsEnabled()) return;
  std::string accepted;
  for (unsigned char c : typed) {
    // Filtering is per byte, so digits-only mode also drops every byte of a multi-byte character.
    if (c < 0x20 && c != 0) continue;  // control characters are keys, not text
    if (numberOnly_ && (c < '0' || c > '9')) continue;
    accepted.push_back(static_cast<char>(c));
  }
  if (accepted.empty()) return;
  std::string text = GetText() + accepted;
  // A typed chunk that would pass the limit is rejected whole rather than cut.
  if (limit_ >= 0 && CountChars(text) > static_cast<size_t>(limit_)) return;
  SetText(text);
}

void RichEdit::PaintStatusImage(RenderContext& render) {
  // A focused image that fails to draw falls back to the normal state images.
  if (IsFocused() && IsEnabled() && !focusedImage_.empty() && DrawImageText(render, focusedImage_, rect_)) return;
  Label::PaintStatusImage(render);
}

void RichEdit::PaintText(RenderContext& render) {
  Label::PaintText(render);
  if (!IsFocused()) return;
  // The caret sits after the text.
  const FontInfo* font = GlobalManager::GetFont(GetFont());
  auto color = LookupColor(TextColorForState());
  if (font == nullptr || !color) return;
  const UiRect area = rect_.Deflated(GetTextPadding());
  // The caret position is measured on the unwrapped line, since the field holds a single line.
  const UiSize text = MeasureText(GetText(), *font, -1, true);
  const int lineHeight = MeasureText("0", *font, -1, true).cy;
  int x = area.left + text.cx;
  // Centred text ends at left plus half of (width + text width). For example, a width of 100 and
  // text of 40 put the caret at left + 70.
  if ((textStyle_ & kTextCenter) != 0) x = area.left + (area.Width() + text.cx) / 2;
  if ((textStyle_ & kTextRight) != 0) x = area.right - 1;
  // The caret is one line high, taken from the height of "0", and centred vertically in the padded
  // area.
  const int y = area.top + (area.Height() - lineHeight) / 2;
  render.FillRect({x, y, x + 1, y + lineHeight}, *color);
}

}  // namespace ui
