// Stands where an embedded web page would be: no browser runtime exists
// here, so the control remembers the address it was asked to load and
// never reports a page as loaded.
#pragma once

#include <functional>
#include <string>

#include "kit/controls/control.h"

namespace ui {

class BrowserPlaceholder : public Control {
 public:
  std::string GetType() const override { return "CefControl"; }
  void LoadURL(const std::string& url) { url_ = url; }
  const std::string& GetURL() const { return url_; }

 private:
  std::string url_;
};

}  // namespace ui
