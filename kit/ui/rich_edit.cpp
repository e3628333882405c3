/*
 * Implements RichEdit, a one-line text field built on Label. Label holds the text, and the field
 * keeps a caret and an anchor as byte offsets, the selection lying between them, plus a horizontal
 * scroll. Every offset is a caret stop from Stops(), which measures with the font when there is
 * one and otherwise uses UTF-8 lead bytes. Keys, typed text and clipboard pastes all edit through
 * ReplaceSel: it filters input with Accept, cuts it to the character limit, and ends in ApplyEdit,
 * which stores the text, places the caret, scrolls it into view and raises the text-change event.
 */
#include "kit/ui/rich_edit.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>

#include "kit/ui/native_window.h"
#include "kit/ui/render.h"
#include "kit/ui/window.h"

namespace ui {

namespace {
// The selection's fill, under the text.
constexpr uint32_t kSelectionColor = 0x803399ff;

size_t CountChars(const std::string& text) {
  size_t n = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (two bytes) counts
  // as one.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The first n characters of text.
std::string FirstChars(const std::string& text, size_t n) {
  // Stops at the (n+1)th lead byte. Example: for "aéb" with n = 2, the scan breaks at 'b' (byte 3)
  // and returns "aé". An n past the count returns the whole text, and 0 returns "".
  size_t i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (n == 0) break;
      --n;
    }
  }
  return text.substr(0, i);
}

// Invalid UTF-8 becomes U+FFFD, so every offset the field keeps is a
// character boundary.
std::string ValidUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  // GLib allocates the repaired copy, so it is copied into a std::string and freed with g_free.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}
}  // namespace

RichEdit::RichEdit() {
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
    // atoi makes non-numeric text 0. ReplaceSel treats only a negative limit as no limit.
    limit_ = std::atoi(value.c_str());
  } else if (name == "multiline" || name == "rich") {
    // One line of plain text is all this field does.
  } else {
    Label::SetAttribute(name, value);
  }
}

void RichEdit::SetText(const std::string& text) {
  const std::string valid = ValidUtf8(text);
  // An unchanged text is skipped only when no text id is set, so no change event is raised for it.
  if (GetTextId().empty() && GetText() == valid) return;
  ApplyEdit(valid, valid.size());
}

void RichEdit::ApplyEdit(std::string text, size_t caret) {
  Label::SetText(text);
  // The caret is clamped to the text, and the selection collapses onto it.
  caret_ = anchor_ = std::min(caret, text.size());
  ScrollToCaret();
  RaiseTextChange();
}

void RichEdit::RaiseTextChange() {
  // A handler that sets the text from inside the report changes it without
  // a report of its own: it knows what it wrote.
  if (inTextChange_) return;
  inTextChange_ = true;
  auto alive = GetWeakFlag();
  SendEvent(kEventTextChange);
  // If a handler destroyed the field, the flag is left alone, since writing it would touch a freed
  // object.
  if (!alive.expired()) inTextChange_ = false;
}

// The caret lies before the anchor after a selection made leftwards, so the ends are put in order.
std::pair<size_t, size_t> RichEdit::GetSel() const { return {std::min(caret_, anchor_), std::max(caret_, anchor_)}; }

std::string RichEdit::GetSelText() const {
  const auto [first, last] = GetSel();
  return GetText().substr(first, last - first);
}

CaretStops RichEdit::Stops() const {
  const std::string text = GetText();
  if (const FontInfo* font = GlobalManager::GetFont(GetFont())) return MeasureCaretStops(text, *font);
  CaretStops stops;  // no font: whole UTF-8 characters, no widths
  // The loop runs to text.size() inclusive, so the end is always a stop. Example: "aé" gives
  // offsets 0, 1, 3.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      stops.offsets.push_back(i);
      stops.xs.push_back(0);
    }
  }
  return stops;
}

// Returns the last stop below offset, or 0. With stops 0, 1, 3, PrevStop(3) is 1.
size_t RichEdit::PrevStop(size_t offset) const {
  const CaretStops stops = Stops();
  size_t result = 0;
  for (size_t stop : stops.offsets) {
    if (stop >= offset) break;
    result = stop;
  }
  return result;
}

size_t RichEdit::NextStop(size_t offset) const {
  const CaretStops stops = Stops();
  for (size_t stop : stops.offsets) {
    if (stop > offset) return stop;
  }
  // At or past the last stop, the result is the end of the text.
  return stops.offsets.back();
}

void RichEdit::SetSel(size_t start, size_t end) {
  const CaretStops stops = Stops();
  // Each end snaps to the stop at or before it.
  auto snap = [&stops](size_t offset) {
    size_t result = 0;
    for (size_t stop : stops.offsets) {
      // Example: with stops 0, 1, 3, an offset of 2 (inside "é") snaps to 1.
      if (stop > offset) break;
      result = stop;
    }
    return result;
  };
  anchor_ = snap(start);
  caret_ = snap(end);
  ScrollToCaret();
  Invalidate();
}

void RichEdit::SelectAll() { SetSel(0, GetText().size()); }

void RichEdit::MoveCaret(size_t offset, bool extend) {
  // offset must already be a stop. The callers pass stops, 0, the text's size or a hit-test
  // result.
  caret_ = offset;
  if (!extend) anchor_ = offset;
  ScrollToCaret();
  Invalidate();
}

std::string RichEdit::Accept(const std::string& input) const {
  std::string line = ValidUtf8(input);
  // A pasted text keeps its first line only.
  const size_t lineEnd = line.find_first_of("\r\n");
  // Example: "ab\ncd" becomes "ab".
  if (lineEnd != std::string::npos) line.erase(lineEnd);
  std::string accepted;
  for (unsigned char c : line) {
    // The filter works bytewise, so bytes of multi-byte characters pass unless numberOnly_ is set.
    if (c < 0x20 || c == 0x7f) continue;  // control characters are keys, not text
    if (numberOnly_ && (c < '0' || c > '9')) continue;
    accepted.push_back(static_cast<char>(c));
  }
  return accepted;
}

void RichEdit::ReplaceSel(const std::string& input) {
  std::string inserted = Accept(input);
  const std::string text = GetText();
  const auto [first, last] = GetSel();
  if (limit_ >= 0) {
    // Counted in UTF-8 characters. Example: a limit of 5 and "hello" with "ll" selected leaves
    // kept 3 and room 2, so typing "xyz" inserts "xy".
    const size_t kept = CountChars(text) - CountChars(text.substr(first, last - first));
    const size_t room = kept >= static_cast<size_t>(limit_) ? 0 : static_cast<size_t>(limit_) - kept;
    inserted = FirstChars(inserted, room);
  }
  // With nothing to insert and nothing selected to delete, there is no edit and no event.
  if (inserted.empty() && first == last) return;
  // The caret lands just after the inserted text.
  ApplyEdit(text.substr(0, first) + inserted + text.substr(last), first + inserted.size());
}

void RichEdit::Cut() {
  if (GetSel().first == GetSel().second) return;
  Copy();
  ReplaceSel("");
}

void RichEdit::Copy() const {
  const std::string selected = GetSelText();
  if (!selected.empty()) GetWindowBackend().GetClipboard().SetText(selected);
}

void RichEdit::Paste() {
  auto flag = GetWeakFlag();
  GetWindowBackend().GetClipboard().RequestText([this, flag](std::optional<std::string> text) {
    // The clipboard may answer later, so the field's survival and enabled state are checked again
    // at that point.
    if (flag.expired() || !text || !IsEnabled()) return;
    ReplaceSel(*text);
  });
}

bool RichEdit::OnKeyDown(int key, unsigned modifiers) {
  if (!IsEnabled()) return false;
  const bool shift = (modifiers & kModShift) != 0;
  const bool control = (modifiers & kModControl) != 0;
  const auto [first, last] = GetSel();
  const bool selected = first != last;
  switch (key) {
    case kKeyReturn:
      // Without wantReturn_ the key is left unhandled for others.
      if (!wantReturn_) return false;
      SendEvent(kEventReturn);
      return true;
    case kKeyLeft:
      // An unshifted Left with a selection only collapses it to its start, as Right does to its
      // end.
      if (!shift && selected) {
        MoveCaret(first, false);
      } else {
        MoveCaret(PrevStop(caret_), shift);
      }
      return true;
    case kKeyRight:
      if (!shift && selected) {
        MoveCaret(last, false);
      } else {
        MoveCaret(NextStop(caret_), shift);
      }
      return true;
    case kKeyHome:
      MoveCaret(0, shift);
      return true;
    case kKeyEnd:
      MoveCaret(GetText().size(), shift);
      return true;
    case kKeyBack:
      // The selection is widened one stop leftwards and then deleted. At offset 0 with nothing
      // selected, ReplaceSel returns without an edit.
      if (!selected && caret_ > 0) anchor_ = PrevStop(caret_);
      ReplaceSel("");
      return true;
    case kKeyDelete:
      if (shift) {
        Cut();
        return true;
      }
      // At the end NextStop returns the end itself, so the range stays empty and nothing changes.
      if (!selected) anchor_ = NextStop(caret_);
      ReplaceSel("");
      return true;
    case kKeyInsert:
      if (control) Copy();
      if (shift) Paste();
      // Ctrl+Insert copies and Shift+Insert pastes; other Insert presses are unhandled.
      return control || shift;
    default:
      break;
  }
  // The letter shortcuts need Control without Shift.
  if (!control || shift) return false;
  switch (key) {
    case kKeyA:
      SelectAll();
      return true;
    case kKeyC:
      Copy();
      return true;
    case kKeyX:
      Cut();
      return true;
    case kKeyV:
      Paste();
      return true;
    default:
      return false;
  }
}

void RichEdit::OnChar(const std::string& typed) {
  if (!IsEnabled()) return;
  // Filtered first, so a typed control character cannot delete a selection.
  if (Accept(typed).empty()) return;
  ReplaceSel(typed);
}

void RichEdit::OnMouseDown(UiPoint point) {
  if (IsEnabled()) {
    dragging_ = true;
    // A press places the caret and clears the selection; later moves extend it while dragging_ is
    // set.
    MoveCaret(HitTest(point.x), false);
  }
  Label::OnMouseDown(point);
}

void RichEdit::OnMouseMove(UiPoint point) {
  if (dragging_) MoveCaret(HitTest(point.x), true);
  Label::OnMouseMove(point);
}

void RichEdit::OnMouseUp(UiPoint point, bool inside) {
  dragging_ = false;
  Label::OnMouseUp(point, inside);
}

void RichEdit::SetPos(const UiRect& rect) {
  Label::SetPos(rect);
  // A new size changes the room, so the scroll is recomputed.
  ScrollToCaret();
}

UiRect RichEdit::TextArea() const { return rect_.Deflated(GetTextPadding()); }

int RichEdit::TextOrigin(int textWidth) const {
  const UiRect area = TextArea();
  // One pixel is kept for the caret at the end.
  if (textWidth + 1 > area.Width()) return area.left - scrollX_;
  if ((textStyle_ & kTextCenter) != 0) return area.left + (area.Width() - textWidth) / 2;
  if ((textStyle_ & kTextRight) != 0) return area.right - 1 - textWidth;
  return area.left;
}

size_t RichEdit::HitTest(int x) const {
  const CaretStops stops = Stops();
  const int local = x - TextOrigin(stops.Width());
  size_t best = 0;
  for (size_t i = 1; i < stops.offsets.size(); ++i) {
    // Picks the nearest stop, with ties going to the earlier one. Example: xs 0, 8, 16 and local
    // 11 give the stop at 8.
    if (std::abs(stops.xs[i] - local) < std::abs(stops.xs[best] - local)) best = i;
  }
  return stops.offsets[best];
}

void RichEdit::ScrollToCaret() {
  const CaretStops stops = Stops();
  const int room = TextArea().Width();
  const int width = stops.Width();
  // Text that fits, one pixel for the caret included, never scrolls.
  if (room <= 0 || width + 1 <= room) {
    scrollX_ = 0;
    return;
  }
  int caretX = 0;
  for (size_t i = 0; i < stops.offsets.size(); ++i) {
    if (stops.offsets[i] == caret_) caretX = stops.xs[i];
  }
  // Example: room 100, width 300, caret at 250 and scroll 0: since 250 > 99 the scroll becomes
  // 151, then it is clamped to the range 0 to 201.
  if (caretX - scrollX_ > room - 1) scrollX_ = caretX - room + 1;
  if (caretX < scrollX_) scrollX_ = caretX;
  scrollX_ = std::clamp(scrollX_, 0, width + 1 - room);
}

void RichEdit::PaintStatusImage(RenderContext& render) {
  // The focused image replaces the status image only when it draws; otherwise Label paints as
  // usual.
  if (IsFocused() && IsEnabled() && !focusedImage_.empty() && DrawImageText(render, focusedImage_, rect_)) return;
  Label::PaintStatusImage(render);
}

void RichEdit::PaintText(RenderContext& render) {
  const FontInfo* font = GlobalManager::GetFont(GetFont());
  auto color = LookupColor(TextColorForState());
  if (font == nullptr || !color) return;
  const std::string text = GetText();
  const CaretStops stops = Stops();
  const UiRect area = TextArea();
  const int origin = TextOrigin(stops.Width());
  const int lineHeight = MeasureText("0", *font, -1, true).cy;
  // The line box is centred vertically in the text area.
  const int top = area.top + (area.Height() - lineHeight) / 2;
  auto xOf = [&](size_t offset) {
    for (size_t i = 0; i < stops.offsets.size(); ++i) {
      if (stops.offsets[i] == offset) return origin + stops.xs[i];
    }
    return origin;
  };
  render.PushClip(area);
  const bool focused = IsFocused();
  const auto [first, last] = GetSel();
  // The selection is shown only while the field has focus.
  if (focused && first != last) render.FillRect({xOf(first), top, xOf(last), top + lineHeight}, kSelectionColor);
  if (!text.empty()) {
    // Wide enough never to be cut short: the clip keeps it in the field.
    render.DrawText(text, {origin, area.top, origin + stops.Width() + lineHeight, area.bottom}, *font, *color,
                    kTextLeft | kTextVCenter | kTextSingleLine);
  }
  if (focused) {
    // At the right edge the caret is held on the area's last column, so the clip does not hide it.
    const int x = std::min(xOf(caret_), area.right - 1);
    render.FillRect({x, top, x + 1, top + lineHeight}, *color);
  }
  render.PopClip();
}

}  // namespace ui
