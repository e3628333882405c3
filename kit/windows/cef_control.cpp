/*
 * Each control gets a backend web view only when it first loads a page or shows developer tools,
 * and keeps that view over its own rectangle by calling Follow after every position or visibility
 * change and on each repaint of its window, through the paint follower it registers there.
 * CefManager counts the views made, adding one when the backend returns a view and removing one
 * when a control holding a view is destroyed, so a quit can wait on a delayed UI-thread task until
 * no view is left.
 */
#include "kit/windows/cef_control.h"

#include <chrono>

#include "kit/base/thread.h"
#include "kit/windows/window_impl_base.h"
#include "kit/windows/window_registry.h"

namespace nim_comp {

namespace {
// Milliseconds between two checks of the view count while a quit waits.
constexpr int kQuitRecheckMs = 500;
}  // namespace

void CefControlBase::NotifyLoadEnd(int status) {
  if (loadEnd_) loadEnd_(status);
}

void CefControlBase::NotifyLinkClick(const std::string& url) {
  if (linkClick_) linkClick_(url);
}

CefControl::CefControl() = default;

CefControl::~CefControl() {
  // The follower captures this, so it is cleared before the control goes away.
  if (GetWindow() != nullptr) GetWindow()->SetPaintFollower(this, {});
  // Only a control whose view was made was counted, so only such a control uncounts itself.
  if (view_) CefManager::GetInstance()->RemoveBrowser();
}

void CefControl::SetWindow(ui::Window* window, ui::Box* parent) {
  // Only a change of window drops the follower on the old one; the same window just gets its
  // follower replaced below.
  if (GetWindow() != nullptr && GetWindow() != window) GetWindow()->SetPaintFollower(this, {});
  CefControlBase::SetWindow(window, parent);
  if (window != nullptr) window->SetPaintFollower(this, [this] { Follow(); });
}

void CefControl::SetVisible(bool visible) {
  CefControlBase::SetVisible(visible);
  Follow();
}

void CefControl::SetPos(const ui::UiRect& rect) {
  CefControlBase::SetPos(rect);
  Follow();
}

bool CefControl::EnsureView() {
  if (view_) return true;
  auto* window = dynamic_cast<ui::WindowImplBase*>(GetWindow());
  // Without a native window or a started runtime nothing is made; LoadURL has still stored url_ by
  // then.
  if (window == nullptr || window->GetNativeWindow() == nullptr || !CefManager::GetInstance()->IsStarted()) {
    return false;
  }
  ui::BrowserViewEvents events;
  // The view reports from GTK's loop on the UI thread; the control may be
  // gone by then.
  events.loadEnd = ToWeakCallback([this](int status) { NotifyLoadEnd(status); });
  events.newWindow = ToWeakCallback([this](const std::string& url) { NotifyLinkClick(url); });
  view_ = ui::GetWindowBackend().CreateBrowserView(window->GetNativeWindow(), std::move(events));
  if (!view_) return false;
  // Counted only after the backend returned a view, so a failed creation leaves the count
  // unchanged.
  CefManager::GetInstance()->AddBrowser();
  Follow();
  return true;
}

void CefControl::Follow() {
  if (!view_) return;
  ui::Window* window = GetWindow();
  // Hidden without a window, when the control is not really visible, or when its rectangle is
  // empty.
  const bool shown = window != nullptr && IsReallyVisible() && !GetPos().IsEmpty();
  if (shown) {
    const ui::UiRect insets = window->GetShadowInsets();
    // The view's bounds are in frame coordinates, shadow included, so the control's rectangle is
    // moved by the shadow's left and top insets.
    view_->SetBounds(GetPos().Offset(insets.left, insets.top));
    // Both alphas are scaled to 0..1 and multiplied: control alpha 255 in a window at opacity 128
    // gives about 0.5.
    view_->SetOpacity(GetAlpha() / 255.0 * window->GetOpacity() / 255.0);
  }
  // Visibility is set on every call, even when the bounds were left as they were.
  view_->SetVisible(shown);
}

void CefControl::LoadURL(const std::string& url) {
  url_ = url;
  if (EnsureView()) view_->LoadURL(url);
}

void CefControl::AttachDevTools(CefControlBase* view) {
  auto* target = dynamic_cast<CefControl*>(view);
  // Both views must exist; a target that is this control or not a CefControl gets nothing.
  if (target == nullptr || target == this || !EnsureView() || !target->EnsureView()) return;
  view_->ShowDevToolsIn(target->view_.get());
}

CefManager* CefManager::GetInstance() {
  static CefManager manager;
  return &manager;
}

bool CefManager::Initialize(const std::string& dataFolder) {
  // Once started, later calls return true without starting the runtime again.
  if (started_) return true;
  started_ = ui::GetWindowBackend().StartBrowserRuntime(dataFolder);
  return started_;
}

void CefManager::Shutdown() {
  ui::GetWindowBackend().ShutdownBrowserRuntime();
  started_ = false;
}

void CefManager::PostQuitMessage(int) {
  // The exit code is not used; the quit ends the loop of the thread the closure runs on.
  QuitWhenNoBrowser([] {
    if (auto* thread = nbase::FrameworkThread::Current()) thread->message_loop()->Quit();
  });
}

void CefManager::QuitWhenNoBrowser(std::function<void()> quit) {
  // Reposts itself with the same quit function every kQuitRecheckMs until the count is 0 or below;
  // only then does quit run.
  if (browsers_ > 0) {
    nbase::ThreadManager::PostDelayedTask(
        ui::kUiThread, [this, quit = std::move(quit)]() mutable { QuitWhenNoBrowser(std::move(quit)); },
        std::chrono::milliseconds(kQuitRecheckMs));
    return;
  }
  if (quit) quit();
}

}  // namespace nim_comp
