/*
 * Implements Label and Button. Setters store a value, then call Arrange when the text's size may
 * change and Invalidate when only its look does. Size estimation measures the text through its
 * font only for auto dimensions, within a width limit taken from the fixed, maximum or available
 * width. Painting resolves a colour name for the current state and draws inside the text padding.
 * Button reuses all of this, widens auto sizes to its image and turns completed clicks and ENTER
 * or SPACE into its click event.
 */
#include "kit/controls/label.h"

#include <algorithm>

#include "kit/draw/render.h"
#include "kit/controls/window.h"

namespace ui {

namespace {
// The enum's order (normal, hot, pushed, disabled → 0..3) is the index into the four-entry
// textColors_ array.
int StateIndex(ControlState state) { return static_cast<int>(state); }
constexpr char kDefaultDisabledTextColor[] = "textdefaultdisablecolor";
}  // namespace

// Labels start left-aligned, vertically centred and on one line; Button's constructor replaces
// this style.
Label::Label() : textStyle_(kTextLeft | kTextVCenter | kTextSingleLine) {}

void Label::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "text") {
    SetText(value);
  } else if (name == "textid") {
    SetTextId(value);
  } else if (name == "font") {
    SetFont(value);
  } else if (name == "normaltextcolor" || name == "textcolor") {
    SetTextColor(ControlState::kNormal, value);
  } else if (name == "hottextcolor") {
    SetTextColor(ControlState::kHot, value);
  } else if (name == "pushedtextcolor") {
    SetTextColor(ControlState::kPushed, value);
  } else if (name == "disabledtextcolor") {
    SetTextColor(ControlState::kDisabled, value);
  } else if (name == "align") {
    ApplyAlignText(value);
  } else if (name == "singleline") {
    // Switching wrapping changes the measured height, so the window must lay out again.
    if (ParseBoolText(value)) {
      textStyle_ |= kTextSingleLine;
    } else {
      textStyle_ &= ~static_cast<unsigned>(kTextSingleLine);
    }
    Arrange();
  } else if (name == "textpadding") {
    // Skin values are in 96-DPI pixels and are scaled here, because the setter takes device
    // pixels.
    SetTextPadding(ScaleRect(ParseRectText(value)));
  } else {
    Control::SetAttribute(name, value);
  }
}

// Words are applied left to right, so a later word of the same axis wins: "center right" ends
// right-aligned.
void Label::ApplyAlignText(const std::string& words) {
  size_t i = 0;
  while (i < words.size()) {
    // With no separator left, find_first_of gives npos and min clamps it to the end. Two
    // separators in a row give an empty word, which matches nothing and is skipped.
    const size_t end = std::min(words.find_first_of(" ,", i), words.size());
    const std::string word = words.substr(i, end - i);
    // Past the last word this moves i beyond size(), which ends the loop.
    i = end + 1;
    constexpr unsigned kHorizontal = kTextCenter | kTextRight;
    constexpr unsigned kVertical = kTextVCenter | kTextBottom;
    if (word == "left") {
      // Left is the absence of both horizontal bits, and top the absence of both vertical bits.
      textStyle_ &= ~kHorizontal;
    } else if (word == "center" || word == "hcenter") {
      textStyle_ = (textStyle_ & ~kHorizontal) | kTextCenter;
    } else if (word == "right") {
      textStyle_ = (textStyle_ & ~kHorizontal) | kTextRight;
    } else if (word == "top") {
      textStyle_ = (textStyle_ & ~kVertical) | kTextSingleLine;
    } else if (word == "vcenter") {
      textStyle_ = (textStyle_ & ~kVertical) | kTextVCenter | kTextSingleLine;
    } else if (word == "bottom") {
      textStyle_ = (textStyle_ & ~kVertical) | kTextBottom | kTextSingleLine;
    }
  }
  Arrange();
  Invalidate();
}

void Label::SetText(const std::string& text) {
  text_ = text;
  // A literal text replaces any language id, so GetText returns the literal from now on.
  textId_.clear();
  Arrange();
  Invalidate();
}

void Label::SetTextId(const std::string& id) {
  textId_ = id;
  text_.clear();
  Arrange();
  Invalidate();
}

// The id is looked up on every call, so a change of language shows on the next layout and paint.
std::string Label::GetText() const { return textId_.empty() ? text_ : MultiLanguage::GetStringViaID(textId_); }

void Label::SetFont(const std::string& fontId) {
  fontId_ = fontId;
  Arrange();
  Invalidate();
}

void Label::SetTextColor(ControlState state, const std::string& colorName) {
  textColors_[StateIndex(state)] = colorName;
  Invalidate();
}

std::string Label::GetTextColor(ControlState state) const { return textColors_[StateIndex(state)]; }

void Label::SetTextPadding(const UiRect& padding) {
  textPadding_ = padding;
  Arrange();
}

UiSize Label::EstimateText(UiSize available) const {
  // Without the font there is nothing to measure, and the estimate is 0 by 0.
  const FontInfo* font = GlobalManager::GetFont(fontId_);
  if (font == nullptr) return {};
  int maxWidth = -1;
  // The width limit is, in order, the fixed width, then the maximum width, then the available
  // width for a stretching label; an auto label with no maximum measures unbounded (-1).
  if (GetFixedWidth() >= 0) maxWidth = GetFixedWidth();
  else if (GetMaxWidth() >= 0) maxWidth = GetMaxWidth();
  else if (GetFixedWidth() == kLengthStretch && available.cx >= 0) maxWidth = available.cx;
  // The padding is taken from the limit and added back afterwards. For example, a fixed width of
  // 100 with padding 5 and 5 wraps the text at 90.
  if (maxWidth >= 0) maxWidth = std::max(0, maxWidth - textPadding_.left - textPadding_.right);
  const UiSize text = MeasureText(GetText(), *font, maxWidth, (textStyle_ & kTextSingleLine) != 0);
  return {text.cx + textPadding_.left + textPadding_.right, text.cy + textPadding_.top + textPadding_.bottom};
}

UiSize Label::EstimateSize(UiSize available) {
  UiSize size{GetFixedWidth(), GetFixedHeight()};
  // Only an auto dimension needs measuring; fixed values and kLengthStretch pass through as they
  // are.
  if (size.cx == kLengthAuto || size.cy == kLengthAuto) {
    UiSize room = available;
    // A fixed width becomes the room, so an auto height is measured for text wrapped at that
    // width.
    if (size.cx >= 0) room.cx = size.cx;
    const UiSize text = EstimateText(room);
    if (size.cx == kLengthAuto) size.cx = text.cx;
    if (size.cy == kLengthAuto) size.cy = text.cy;
  }
  // Negative values (stretch) are left alone. For example, a fixed width of 300 with a maximum of
  // 200 becomes 200.
  if (GetMaxWidth() >= 0 && size.cx >= 0) size.cx = std::min(size.cx, GetMaxWidth());
  return size;
}

// Only wrapped text can lose lines at the bottom; single-line text cannot.
bool Label::CanBeShortened() const { return (textStyle_ & kTextSingleLine) == 0; }

std::string Label::TextColorForState() const {
  const std::string& normal = textColors_[StateIndex(ControlState::kNormal)];
  switch (GetState()) {
    case ControlState::kDisabled: {
      // Text that names no disabled colour greys out in the skin's default
      // one; a skin without it keeps the normal colour rather than none.
      const std::string& c = textColors_[StateIndex(ControlState::kDisabled)];
      if (!c.empty()) return c;
      // The default disabled name is used when the skin defines that colour, or when there is no
      // normal colour to fall back to.
      if (GlobalManager::GetTextColor(kDefaultDisabledTextColor) || normal.empty()) return kDefaultDisabledTextColor;
      return normal;
    }
    case ControlState::kPushed: {
      const std::string& c = textColors_[StateIndex(ControlState::kPushed)];
      if (!c.empty()) return c;
      // A pushed state without its own colour uses the hot colour.
      [[fallthrough]];
    }
    case ControlState::kHot: {
      const std::string& c = textColors_[StateIndex(ControlState::kHot)];
      // The hot colour shows only while the hot fade is above zero; otherwise the normal colour is
      // used.
      if (!c.empty() && GetHotAlpha() > 0) return c;
      break;
    }
    case ControlState::kNormal:
      break;
  }
  // A label with no normal colour uses the skin's default text colour name.
  return normal.empty() ? "textdefaultcolor" : normal;
}

void Label::PaintText(RenderContext& render) {
  const std::string text = GetText();
  if (text.empty()) return;
  const FontInfo* font = GlobalManager::GetFont(fontId_);
  auto color = LookupColor(TextColorForState());
  if (font == nullptr || !color) return;  // an unknown colour paints nothing
  render.DrawText(text, rect_.Deflated(textPadding_), *font, *color, textStyle_);
}

// Button text is centred both ways on one line.
Button::Button() { textStyle_ = kTextCenter | kTextVCenter | kTextSingleLine; }

UiSize Button::EstimateSize(UiSize available) {
  UiSize size = Label::EstimateSize(available);
  // Images matter only to auto dimensions; a fully fixed or stretching button keeps the label's
  // size.
  if (GetFixedWidth() != kLengthAuto && GetFixedHeight() != kLengthAuto) return size;
  std::optional<UiSize> image = ImageSize(GetStateImage(ControlState::kNormal));
  // The background image is the fallback when the normal state image is missing.
  if (!image) image = ImageSize(bkImage_, bkImageAdaptLanguage_);
  if (image) {
    // An image placed by dest needs its dest's extent.
    const ImageAttribute attribute = ParseImageAttribute(GetStateImage(ControlState::kNormal));
    // For example, a dest of 0,0,20,20 reserves 20 by 20 before scaling, whatever the image file's
    // own size.
    if (attribute.dest) image = UiSize{GlobalManager::Scale(attribute.dest->right), GlobalManager::Scale(attribute.dest->bottom)};
    // The size grows to fit both the text and the image, and never shrinks.
    if (GetFixedWidth() == kLengthAuto) size.cx = std::max(size.cx, image->cx);
    if (GetFixedHeight() == kLengthAuto) size.cy = std::max(size.cy, image->cy);
  }
  return size;
}

void Button::Activate() {
  if (!IsEnabled()) return;
  // A click handler may destroy the button, so the weak flag, window and name are taken before the
  // event. Nothing of the button is touched once the flag has expired.
  auto alive = GetWeakFlag();
  Window* window = GetWindow();
  const std::string name = GetName();
  SendEvent(kEventClick);
  if (alive.expired() || window == nullptr) return;
  if (name == "closebtn") window->Close(0);
  else if (name == "minbtn") window->Minimize();
  else if (name == "maxbtn") window->Maximize();
  else if (name == "restorebtn") window->Restore();
}

bool Button::OnKeyDown(int key, unsigned modifiers) {
  // Other keys keep the label's handling.
  if (key != kKeyReturn && key != kKeySpace) return Label::OnKeyDown(key, modifiers);
  Activate();
  return true;
}

}  // namespace ui
