#include "kit/gtk/gtk_web_view.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <functional>
#include <utility>

#include "kit/base/thread.h"
#include "kit/windows/window_registry.h"

namespace ui {

namespace {

WebKitWebContext* g_context = nullptr;
WebKitSettings* g_settings = nullptr;

// Marks a web view from a change of its place, size or visibility until
// GTK has laid it out anew: GTK draws no widget before it has its size.
constexpr char kAwaitsSize[] = "launcher-awaits-size";

bool AwaitsSize(GtkWidget* view) { return g_object_get_data(G_OBJECT(view), kAwaitsSize) != nullptr; }

// While a window's web views are drawn into a copy of it: those draws are
// no new frames of their pages.
bool g_drawingCopy = false;

// Whether OpenGL contexts can be made on this display; without, WebKit
// draws its pages without acceleration.
bool DisplayHasGl() {
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr) return false;
  GError* error = nullptr;
  GdkGLContext* context = gdk_window_create_gl_context(root, &error);
  bool usable = context != nullptr && gdk_gl_context_realize(context, &error);
  if (error != nullptr) g_error_free(error);
  if (context != nullptr) g_object_unref(context);
  return usable;
}

class GtkBrowserView : public NativeBrowserView {
 public:
  GtkBrowserView(GtkFixed* layer, BrowserViewEvents events, std::function<void()> drawnAnew)
      : layer_(layer), events_(std::move(events)), drawnAnew_(std::move(drawnAnew)) {
    g_object_ref(layer_);
  }

  ~GtkBrowserView() override {
    *alive_ = false;
    if (inspector_ != nullptr) g_signal_handlers_disconnect_by_data(inspector_, this);
    Release();
    g_object_unref(layer_);
  }

  void LoadURL(const std::string& url) override {
    if (!EnsureWebView()) return;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(widget_), url.c_str());
    loading_ = true;
    if (devTools_.lock()) ShowInspector();
  }

  // Called on every frame the window draws: moving or sizing the view, even
  // to where it already is, asks for a new layout and so for another frame.
  void SetBounds(const UiRect& frameRect) override {
    if (frameRect == bounds_) return;
    bounds_ = frameRect;
    Place();
  }

  void SetVisible(bool visible) override {
    visible_ = visible;
    if (widget_ == nullptr || visible == gtk_widget_get_visible(widget_)) return;
    gtk_widget_set_visible(widget_, visible);
    if (visible) AwaitSize();
  }

  void SetOpacity(double opacity) override {
    opacity_ = opacity;
    if (widget_ != nullptr) gtk_widget_set_opacity(widget_, opacity);
  }

  void ShowDevToolsIn(NativeBrowserView* target) override {
    auto* slot = static_cast<GtkBrowserView*>(target);
    if (slot == this || !EnsureWebView()) return;
    devTools_ = slot->alive_;
    devToolsSlot_ = slot;
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(widget_)), TRUE);
    if (inspector_ == nullptr) {
      inspector_ = webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(widget_));
      // Either way the inspector asks to be shown, it goes into the slot.
      g_signal_connect(inspector_, "open-window", G_CALLBACK(&OnInspectorPlace), this);
      g_signal_connect(inspector_, "attach", G_CALLBACK(&OnInspectorPlace), this);
    }
    if (loading_) ShowInspector();
  }

 private:
  bool EnsureWebView() {
    if (widget_ != nullptr) return true;
    if (g_context == nullptr) return false;
    widget_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context, "settings", g_settings, nullptr));
    g_object_ref_sink(widget_);
    own_ = true;
    g_signal_connect(widget_, "load-changed", G_CALLBACK(&OnLoadChanged), this);
    g_signal_connect(widget_, "create", G_CALLBACK(&OnCreate), this);
    Adopt();
    return true;
  }

  // Puts widget_ into the layer where the control lies.
  void Adopt() {
    g_signal_connect(widget_, "size-allocate", G_CALLBACK(&OnSizeAllocate), this);
    g_signal_connect_after(widget_, "draw", G_CALLBACK(&OnDrawn), this);
    gtk_fixed_put(layer_, widget_, bounds_.left, bounds_.top);
    Place();
    gtk_widget_set_opacity(widget_, opacity_);
    gtk_widget_set_visible(widget_, visible_);
  }

  void Place() {
    if (widget_ == nullptr || gtk_widget_get_parent(widget_) != GTK_WIDGET(layer_)) return;
    gtk_fixed_move(layer_, widget_, bounds_.left, bounds_.top);
    gtk_widget_set_size_request(widget_, std::max(1, bounds_.Width()), std::max(1, bounds_.Height()));
    AwaitSize();
  }

  // Until the view's next "size-allocate", which an allocation queued on
  // the view itself makes sure of: GTK skips one that leaves it as it was
  // (moved away and back before the window's next layout).
  void AwaitSize() {
    g_object_set_data(G_OBJECT(widget_), kAwaitsSize, GINT_TO_POINTER(TRUE));
    gtk_widget_queue_allocate(widget_);
  }

  static void OnSizeAllocate(GtkWidget* view, GdkRectangle*, gpointer data) {
    if (!AwaitsSize(view)) return;
    g_object_set_data(G_OBJECT(view), kAwaitsSize, nullptr);
    auto* self = static_cast<GtkBrowserView*>(data);
    if (self->drawnAnew_) self->drawnAnew_();
  }

  // GTK draws the view in its window only when some of it changed: above
  // all when its page has a new frame, which may come long after the page
  // was shown (its first one too). A window that stays as it is draws
  // nothing, so neither do the copies of it.
  static gboolean OnDrawn(GtkWidget*, cairo_t*, gpointer data) {
    auto* self = static_cast<GtkBrowserView*>(data);
    if (!g_drawingCopy && self->drawnAnew_) self->drawnAnew_();
    return FALSE;
  }

  // Gives up the web view: our own is destroyed, an inspector's is only
  // taken out of the layer (its inspector owns it).
  void Release() {
    if (widget_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(widget_, this);
    // The window's destruction may have destroyed it with the layer.
    if (gtk_widget_get_parent(widget_) == GTK_WIDGET(layer_)) {
      if (own_) {
        gtk_widget_destroy(widget_);
      } else {
        gtk_container_remove(GTK_CONTAINER(layer_), widget_);
      }
    }
    g_object_unref(widget_);
    widget_ = nullptr;
  }

  void ShowInspector() {
    if (inspector_ != nullptr) webkit_web_inspector_show(inspector_);
  }

  // The inspector's own web view takes the slot's place.
  static gboolean OnInspectorPlace(WebKitWebInspector* inspector, gpointer data) {
    auto* self = static_cast<GtkBrowserView*>(data);
    if (self->devTools_.expired()) return TRUE;  // no slot: never a window of its own
    GtkBrowserView* slot = self->devToolsSlot_;
    GtkWidget* view = GTK_WIDGET(webkit_web_inspector_get_web_view(inspector));
    if (view == nullptr || view == slot->widget_) return TRUE;
    slot->Release();
    slot->widget_ = GTK_WIDGET(g_object_ref(view));
    slot->own_ = false;
    if (GtkWidget* parent = gtk_widget_get_parent(view)) gtk_container_remove(GTK_CONTAINER(parent), view);
    slot->Adopt();
    return TRUE;
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* self = static_cast<GtkBrowserView*>(data);
    int status = 0;
    if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view)) {
      if (WebKitURIResponse* response = webkit_web_resource_get_response(resource)) {
        status = static_cast<int>(webkit_uri_response_get_status_code(response));
      }
    }
    if (self->events_.loadEnd) self->events_.loadEnd(status);
  }

  // A target=_blank link or window.open: reported, and no view is made,
  // so nothing opens and the page stays where it is.
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<GtkBrowserView*>(data);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri != nullptr && self->events_.newWindow) {
      // Reported on a later turn, outside WebKit's signal.
      auto report = self->events_.newWindow;
      std::string url = uri;
      nbase::ThreadManager::PostTask(kUiThread, [report, url] { report(url); });
    }
    return nullptr;
  }

  GtkFixed* layer_;
  BrowserViewEvents events_;
  std::function<void()> drawnAnew_;
  GtkWidget* widget_ = nullptr;
  bool own_ = false;
  bool loading_ = false;
  UiRect bounds_;
  bool visible_ = false;
  double opacity_ = 1.0;
  WebKitWebInspector* inspector_ = nullptr;
  std::weak_ptr<bool> devTools_;
  GtkBrowserView* devToolsSlot_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

bool StartGtkBrowserRuntime(const std::string& dataFolder) {
  if (g_context != nullptr) return true;
  // WebKit makes its folders below; the base folder is ours to make.
  if (g_mkdir_with_parents(dataFolder.c_str(), 0700) != 0) return false;
  const std::string data = dataFolder + "data";
  const std::string cache = dataFolder + "cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  if (manager == nullptr) return false;
  g_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  if (g_context == nullptr) return false;
  // Before the first web process exists.
  webkit_web_context_set_sandbox_enabled(g_context, TRUE);
  g_settings = webkit_settings_new();
  if (!DisplayHasGl()) {
    webkit_settings_set_hardware_acceleration_policy(g_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return true;
}

void ShutdownGtkBrowserRuntime() {
  if (g_settings != nullptr) g_object_unref(g_settings);
  if (g_context != nullptr) g_object_unref(g_context);
  g_settings = nullptr;
  g_context = nullptr;
}

std::unique_ptr<NativeBrowserView> CreateGtkBrowserView(GtkFixed* layer, BrowserViewEvents events,
                                                        std::function<void()> drawnAnew) {
  if (g_context == nullptr) return nullptr;
  return std::make_unique<GtkBrowserView>(layer, std::move(events), std::move(drawnAnew));
}

void DrawGtkBrowserViews(GtkFixed* layer, cairo_t* cr) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(layer));
  g_drawingCopy = true;
  for (GList* item = children; item != nullptr; item = item->next) {
    GtkWidget* child = GTK_WIDGET(item->data);
    if (!gtk_widget_get_visible(child) || !gtk_widget_get_mapped(child) || AwaitsSize(child)) continue;
    GtkAllocation place;
    gtk_widget_get_allocation(child, &place);
    cairo_save(cr);
    cairo_translate(cr, place.x, place.y);
    gtk_widget_draw(child, cr);
    cairo_restore(cr);
  }
  g_drawingCopy = false;
  g_list_free(children);
}

}  // namespace ui
