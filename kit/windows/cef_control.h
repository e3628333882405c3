// The embedded browser: the runtime's manager and the control that shows a
// web page in a window. Pages are web views of the window backend's browser
// runtime, laid over the control's rectangle; without a started runtime a
// window uses its own placeholder instead of these controls.
//
// Everything here runs on the UI thread (thread 0).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/controls/control.h"
#include "kit/windows/native_window.h"

namespace nim_comp {

// What a window needs of a browser control; tests stand in for it.
class CefControlBase : public ui::Control {
 public:
  // The HTTP status of the finished load (0 without one).
  using LoadEndCallback = std::function<void(int status)>;
  // The page asked for a new window; no window is opened, whatever the
  // callback returns.
  using LinkClickCallback = std::function<bool(const std::string& url)>;

  std::string GetType() const override { return "CefControl"; }
  // Loads the address once the page's web view exists.
  virtual void LoadURL(const std::string& url) = 0;
  void AttachLoadEnd(LoadEndCallback callback) { loadEnd_ = std::move(callback); }
  void AttachLinkClick(LinkClickCallback callback) { linkClick_ = std::move(callback); }
  // Shows this page's developer tools inside view's rectangle.
  virtual void AttachDevTools(CefControlBase* view) = 0;

 protected:
  void NotifyLoadEnd(int status);
  void NotifyLinkClick(const std::string& url);

 private:
  LoadEndCallback loadEnd_;
  LinkClickCallback linkClick_;
};

// A web view laid over the control: placed at the control's rectangle (plus
// the window's shadow frame), shown, hidden and faded with it. Its web view
// is made on the first page or developer tools it is given.
class CefControl : public CefControlBase {
 public:
  CefControl();
  ~CefControl() override;
  void LoadURL(const std::string& url) override;
  void AttachDevTools(CefControlBase* view) override;
  const std::string& GetURL() const { return url_; }

  void SetWindow(ui::Window* window, ui::Box* parent) override;
  void SetVisible(bool visible) override;
  void SetPos(const ui::UiRect& rect) override;

 private:
  // Makes the web view when the window has a native one; false without.
  bool EnsureView();
  // Places, shows and fades the web view as the control is now.
  void Follow();

  std::unique_ptr<ui::NativeBrowserView> view_;
  std::string url_;
};

// The browser runtime of the process.
class CefManager {
 public:
  static CefManager* GetInstance();

  // Starts the window backend's runtime with its data folder (the backend
  // creates it when missing). False where the backend has none (headless).
  bool Initialize(const std::string& dataFolder);
  bool IsStarted() const { return started_; }
  // Shuts the runtime down (also after a failed start) and marks it stopped.
  void Shutdown();
  // Ends the UI thread's loop once no web view is alive, looking again
  // every 500 ms.
  void PostQuitMessage(int exitCode);
  // Runs quit (on the UI thread) at once when no web view is alive, else
  // looks again every 500 ms.
  void QuitWhenNoBrowser(std::function<void()> quit);
  int GetBrowserCount() const { return browsers_; }

 private:
  friend class CefControl;
  void AddBrowser() { ++browsers_; }
  void RemoveBrowser() { --browsers_; }

  bool started_ = false;
  int browsers_ = 0;
};

}  // namespace nim_comp
