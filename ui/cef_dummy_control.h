// The empty control that stands where the embedded page would be when the
// browser runtime did not start: it keeps the skin element's size and
// attributes and draws nothing of its own.
#pragma once

#include <string>

#include "kit/ui/control.h"

namespace MainComponents {

class CefDummyControl : public ui::Control {
 public:
  std::string GetType() const override { return "CefControl"; }
};

}  // namespace MainComponents
