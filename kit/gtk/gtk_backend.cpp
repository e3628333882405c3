/*
 * Implements the kit's window backend on GTK 3, covering top-level windows, tray icons, the
 * clipboard, popup menus and a folder picker. UseGtkBackend initialises GTK, switches to the GTK
 * message loop and installs a GtkBackend. That backend creates a GtkNativeWindow for each kit
 * window. Each GtkNativeWindow turns GDK events into WindowImplBase calls and paints through the
 * kit window's Paint. Each window shares an alive_ flag with callbacks that may outlive it, so
 * handlers can tell whether a kit call destroyed the window. Owner and owned links let dialogs
 * redraw their owners beneath them when no compositor is running.
 */
#include "kit/gtk/gtk_backend.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "kit/controls/clipboard.h"
#include "kit/controls/tool_tip.h"
#include "kit/gtk/gtk_message_loop.h"
#include "kit/gtk/layout_probe.h"
#include "kit/gtk/gtk_web_view.h"
#include "kit/skin/global_manager.h"
#include "kit/windows/native_window.h"
#include "kit/windows/window_impl_base.h"
#include "kit/windows/window_messages.h"
#include "kit/windows/window_registry.h"
#include "platform/resources.h"

namespace ui {

namespace {

// Interval of the animation pump timeout in milliseconds, roughly 60 frames a second.
constexpr guint kAnimationFrameMs = 16;

// Returns the kit virtual key for a GDK keyval, or 0 when the key has none; keypad variants share
// the main key's code, and letters map to 'A'..'Z' (GDK_KEY_c gives 'C').
int VirtualKeyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return kKeyReturn;
    case GDK_KEY_Escape:
      return kKeyEscape;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return kKeySpace;
    case GDK_KEY_BackSpace:
      return kKeyBack;
    case GDK_KEY_Tab:
      return kKeyTab;
    case GDK_KEY_Left:
      return kKeyLeft;
    case GDK_KEY_Up:
      return kKeyUp;
    case GDK_KEY_Right:
      return kKeyRight;
    case GDK_KEY_Down:
      return kKeyDown;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return kKeyDelete;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return kKeyHome;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return kKeyEnd;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
      return kKeyInsert;
    default:
      break;
  }
  // Letters arrive as their capital, whatever the Shift state (Ctrl+A, Ctrl+C, ...).
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + static_cast<int>(keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + static_cast<int>(keyval - GDK_KEY_A);
  // A 0 result sends no KeyDown, though OnKeyPress may still deliver the key as a character.
  return 0;
}

// Only Shift, Control and MOD1 (taken as Alt) are carried over; every other GDK state bit is
// dropped.
unsigned ModifiersOf(guint state) {
  unsigned modifiers = kModNone;
  if ((state & GDK_SHIFT_MASK) != 0) modifiers |= kModShift;
  if ((state & GDK_CONTROL_MASK) != 0) modifiers |= kModControl;
  if ((state & GDK_MOD1_MASK) != 0) modifiers |= kModAlt;
  return modifiers;
}

// Gives the name passed to gdk_cursor_new_from_name; kArrow, and any value not listed, falls
// through to "default".
const char* CursorName(CursorType cursor) {
  switch (cursor) {
    case CursorType::kHand:
      return "pointer";
    case CursorType::kIBeam:
      return "text";
    case CursorType::kArrow:
      break;
  }
  return "default";
}

// Returns a pixbuf holding one reference the caller must release, or null on empty input, loader
// failure or undecodable data; the extra ref is taken because the loader's own reference goes with
// the g_object_unref below.
GdkPixbuf* PixbufFromPng(const std::string& png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

GdkPixbuf* PixbufFromBytes(std::span<const unsigned char> png) {
  // Copies the bytes into a string so the one decoder serves both inputs; an empty span yields
  // null.
  return PixbufFromPng(std::string(reinterpret_cast<const char*>(png.data()), png.size()));
}

// The application icon at every size linked in, decoded once; the desktop
// picks the size it shows. Empty when the executable carries no icon.
GList* AppIconList() {
  // The static lambda runs once, on first use; sizes whose FindAppIcon bytes are empty or do not
  // decode are skipped, and the list is kept for the life of the program.
  static GList* icons = [] {
    GList* list = nullptr;
    for (int size : platform::kAppIconSizes) {
      if (GdkPixbuf* pixbuf = PixbufFromBytes(platform::FindAppIcon(size))) list = g_list_append(list, pixbuf);
    }
    return list;
  }();
  return icons;
}

// A top-level window holds a drawing area that paints the kit window and
// takes its pointer input, and above it a layer of web views through which
// the pointer passes wherever no web view lies.
class GtkNativeWindow : public NativeWindow {
 public:
  // Builds widget_ holding an overlay, with area_ at the bottom and the pass-through layer_ on
  // top; a dialog (non-null owner) becomes transient for its owner and joins the owner's owned_
  // list.
  GtkNativeWindow(WindowImplBase* window, GtkNativeWindow* owner) : window_(window), owner_(owner) {
    widget_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // ref_sink gives this object its own reference, so widget_ stays valid until the
    // g_object_unref in the destructor, after gtk_widget_destroy.
    g_object_ref_sink(widget_);
    GtkWindow* gtkWindow = GTK_WINDOW(widget_);
    gtk_window_set_decorated(gtkWindow, FALSE);
    if (GList* icons = AppIconList()) gtk_window_set_icon_list(gtkWindow, icons);
    gtk_widget_set_app_paintable(widget_, TRUE);
    gtk_widget_set_can_focus(widget_, TRUE);
    GdkScreen* screen = gtk_widget_get_screen(widget_);
    // The RGBA visual is chosen only on a compositing screen; without one, UpdateShape clips the
    // window instead.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual != nullptr && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(widget_, visual);
    }
    if (owner_ != nullptr) {
      gtk_window_set_transient_for(gtkWindow, GTK_WINDOW(owner_->widget_));
      // Being in owned_ lets the owner clear owner_ when it dies first and lets
      // QueueDrawOfDialogsDrawingThis reach this dialog.
      owner_->owned_.push_back(this);
    }
    GtkWidget* overlay = gtk_overlay_new();
    area_ = gtk_drawing_area_new();
    layer_ = gtk_fixed_new();
    gtk_widget_set_can_focus(area_, TRUE);
    gtk_container_add(GTK_CONTAINER(widget_), overlay);
    gtk_container_add(GTK_CONTAINER(overlay), area_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), layer_);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), layer_, TRUE);
    gtk_widget_show(overlay);
    gtk_widget_show(area_);
    gtk_widget_show(layer_);
    // Keys, focus and configure events go to the top level, while pointer events are taken on
    // area_ only, so pointer input over a web view does not reach the kit window.
    gtk_widget_add_events(widget_, GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK);
    gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK);
    // Every handler gets this as user data, which is what the destructor's disconnect-by-data
    // relies on.
    g_signal_connect(widget_, "draw", G_CALLBACK(&OnClear), this);
    g_signal_connect(area_, "draw", G_CALLBACK(&OnDraw), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(&OnMotion), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(&OnButtonPress), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(&OnButtonRelease), this);
    g_signal_connect(area_, "scroll-event", G_CALLBACK(&OnScroll), this);
    g_signal_connect(area_, "leave-notify-event", G_CALLBACK(&OnLeave), this);
    g_signal_connect(widget_, "key-press-event", G_CALLBACK(&OnKeyPress), this);
    g_signal_connect(widget_, "delete-event", G_CALLBACK(&OnDelete), this);
    g_signal_connect(widget_, "window-state-event", G_CALLBACK(&OnWindowState), this);
    g_signal_connect(widget_, "configure-event", G_CALLBACK(&OnConfigure), this);
  }

  // Marks the window dead first, so the browser-view callback and any caller holding alive_ see
  // it. Next it drops the tooltip and the pump timeout, then unlinks its owned dialogs and its
  // place in the owner's list. Its handlers are disconnected before the widget is destroyed.
  ~GtkNativeWindow() override {
    *alive_ = false;
    HideToolTip();
    // A pending timeout carries this as data, so it must not fire after destruction.
    if (pump_ != 0) g_source_remove(pump_);
    for (GtkNativeWindow* owned : owned_) owned->owner_ = nullptr;
    if (owner_ != nullptr) {
      auto& siblings = owner_->owned_;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_signal_handlers_disconnect_by_data(area_, this);
    // The title is read while widget_ still exists.
    ForgetLayout(Title());
    ProbeWindowEvent(Title(), "gone");
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
  }

  GtkWidget* widget() const { return widget_; }
  std::string Title() const {
    const char* title = gtk_window_get_title(GTK_WINDOW(widget_));
    // Empty when no title has been set.
    return title != nullptr ? title : "";
  }

  // A page over this window: the dialogs drawing this window beneath draw
  // it again once it is laid out and whenever it draws a new frame.
  std::unique_ptr<NativeBrowserView> CreateBrowserView(BrowserViewEvents events) {
    // The lambda holds its own copy of alive_, so it may outlive this window and simply do nothing
    // once the window is gone.
    return CreateGtkBrowserView(GTK_FIXED(layer_), std::move(events), [this, alive = alive_] {
      if (*alive) QueueDrawOfDialogsDrawingThis();
    });
  }

  void SetTitle(const std::string& title) override { gtk_window_set_title(GTK_WINDOW(widget_), title.c_str()); }
  void SetIcon(const std::string& png) override {
    if (GdkPixbuf* pixbuf = PixbufFromPng(png)) {
      gtk_window_set_icon(GTK_WINDOW(widget_), pixbuf);
      g_object_unref(pixbuf);
    }
  }

  // Width and height are clamped to at least 1, so an empty or inverted frame still gives a
  // 1-pixel window; OnConfigure later replaces bounds_ with what the desktop reports.
  void SetBounds(const UiRect& frame) override {
    bounds_ = frame;
    gtk_window_move(GTK_WINDOW(widget_), frame.left, frame.top);
    gtk_widget_set_size_request(widget_, std::max(1, frame.Width()), std::max(1, frame.Height()));
    gtk_window_resize(GTK_WINDOW(widget_), std::max(1, frame.Width()), std::max(1, frame.Height()));
    UpdateShape();
  }
  UiRect GetBounds() const override { return bounds_; }

  void Show(bool takeFocus) override {
    // Focus is accepted when asked for, or when the window is already visible; showing a hidden
    // window without takeFocus does not let it take focus.
    gtk_window_set_accept_focus(GTK_WINDOW(widget_), takeFocus || gtk_widget_get_visible(widget_));
    gtk_widget_show(widget_);
    // Reapplies bounds_ to the window now that it is shown.
    gtk_window_move(GTK_WINDOW(widget_), bounds_.left, bounds_.top);
    UpdateShape();
    if (takeFocus) gtk_window_present(GTK_WINDOW(widget_));
    ProbeWindowEvent(Title(), "shown");
  }
  void Hide() override {
    gtk_widget_hide(widget_);
    ForgetLayout(Title());
    ProbeWindowEvent(Title(), "hidden");
  }
  // iconified_ is set at once so IsMinimized answers true straight away; OnWindowState later sets
  // it from the state the desktop reports.
  void Minimize() override {
    ProbeWindowEvent(Title(), "minimized");
    iconified_ = true;
    gtk_window_iconify(GTK_WINDOW(widget_));
  }
  void Maximize() override { gtk_window_maximize(GTK_WINDOW(widget_)); }
  // Undoes both minimise and maximise, and shows and presents the window even if it was hidden.
  void Restore() override {
    ProbeWindowEvent(Title(), "restored");
    iconified_ = false;
    gtk_window_deiconify(GTK_WINDOW(widget_));
    gtk_window_unmaximize(GTK_WINDOW(widget_));
    gtk_widget_show(widget_);
    gtk_window_present(GTK_WINDOW(widget_));
  }
  bool IsVisible() const override { return gtk_widget_get_visible(widget_); }
  bool IsMinimized() const override { return iconified_; }
  void Activate() override {
    // Present would also show a hidden or minimized window; activating one
    // (a dialog over it closing after it hid for the game) leaves it so.
    if (!gtk_widget_get_visible(widget_) || iconified_) return;
    gtk_window_set_accept_focus(GTK_WINDOW(widget_), TRUE);
    gtk_window_present(GTK_WINDOW(widget_));
  }

  // pump_ stays nonzero while a timeout is pending, so repeated calls queue at most one animation
  // frame.
  void Invalidate() override {
    gtk_widget_queue_draw(area_);
    QueueDrawOfDialogsDrawingThis();
    if (pump_ == 0 && window_->HasAnimations()) pump_ = g_timeout_add(kAnimationFrameMs, &OnPump, this);
  }

  void SetCursor(CursorType cursor) override {
    // cursor_ is left unchanged when the widget is not realized, so a later call with the same
    // cursor is applied then.
    if (cursor == cursor_ || !gtk_widget_get_realized(widget_)) return;
    cursor_ = cursor;
    GdkDisplay* display = gtk_widget_get_display(widget_);
    GdkCursor* gdkCursor = gdk_cursor_new_from_name(display, CursorName(cursor));
    gdk_window_set_cursor(gtk_widget_get_window(widget_), gdkCursor);
    // A null cursor (a name the display does not know) leaves the window using its parent's
    // cursor.
    if (gdkCursor != nullptr) g_object_unref(gdkCursor);
  }

  void BeginMove(UiPoint) override {
    // The point argument is ignored; the drag starts from the last left press's root position and
    // time recorded by OnButtonPress, using button 1.
    gtk_window_begin_move_drag(GTK_WINDOW(widget_), 1, pressRootX_, pressRootY_, pressTime_);
  }

  // A popup of exactly the box the kit placed, drawn as the kit draws
  // tooltips (the theme's tooltip style would size it by its own rules).
  void ShowToolTip(const std::string& text, const UiRect& screenRect) override {
    // Any earlier tooltip is destroyed first, so a window has at most one.
    HideToolTip();
    tipText_ = text;
    tip_ = gtk_window_new(GTK_WINDOW_POPUP);
    g_object_ref_sink(tip_);
    gtk_window_set_type_hint(GTK_WINDOW(tip_), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_window_set_transient_for(GTK_WINDOW(tip_), GTK_WINDOW(widget_));
    gtk_widget_set_app_paintable(tip_, TRUE);
    gtk_widget_set_size_request(tip_, screenRect.Width(), screenRect.Height());
    gtk_window_resize(GTK_WINDOW(tip_), screenRect.Width(), screenRect.Height());
    gtk_window_move(GTK_WINDOW(tip_), screenRect.left, screenRect.top);
    // The destructor calls HideToolTip, so the popup never outlives the this it is handed.
    g_signal_connect(tip_, "draw", G_CALLBACK(&OnDrawToolTip), this);
    gtk_widget_show(tip_);
  }

  void HideToolTip() override {
    // Does nothing when no tooltip is shown, so the destructor and ShowToolTip can call it
    // unconditionally.
    if (tip_ == nullptr) return;
    gtk_widget_destroy(tip_);
    g_object_unref(tip_);
    tip_ = nullptr;
  }

 private:
  // Pointer coordinates from area_ include the shadow; flooring and subtracting the insets gives
  // kit client coordinates, e.g. x 25.7 with a left inset of 10 gives 15.
  UiPoint ClientPoint(double x, double y) const {
    const UiRect insets = window_->GetShadowInsets();
    return {static_cast<int>(std::floor(x)) - insets.left, static_cast<int>(std::floor(y)) - insets.top};
  }

  // Without a compositor transparent pixels would show black: the window
  // keeps only its root's rectangle.
  void UpdateShape() {
    // A composited screen shows transparency through the RGBA visual and needs no shape; an
    // unrealized widget has no GdkWindow yet, and Show and OnConfigure call this again later.
    if (IsGtkScreenComposited() || !gtk_widget_get_realized(widget_)) return;
    const UiRect shadow = window_->GetShadowInsets();
    const UiRect& edging = window_->GetAttributes().edging;
    const UiSize frame = window_->GetFrameSize();
    // For a 400x300 frame with 10-pixel shadows and 1-pixel edging on each side, the visible
    // rectangle is at (11, 11), 378 by 278.
    const cairo_rectangle_int_t visible{shadow.left + edging.left, shadow.top + edging.top,
                                        std::max(1, frame.cx - shadow.left - shadow.right - edging.left - edging.right),
                                        std::max(1, frame.cy - shadow.top - shadow.bottom - edging.top - edging.bottom)};
    cairo_region_t* region = cairo_region_create_rectangle(&visible);
    gtk_widget_shape_combine_region(widget_, region);
    cairo_region_destroy(region);
  }

  static void Clear(cairo_t* cr) {
    cairo_save(cr);
    // SOURCE replaces the old pixels with transparent ones instead of blending over them; save and
    // restore keep the caller's operator.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  // The window itself is transparent; its children draw on top.
  static gboolean OnClear(GtkWidget*, cairo_t* cr, gpointer) {
    Clear(cr);
    // FALSE lets GTK go on to draw the window's children.
    return FALSE;
  }

  // Without a compositor an expanded dialog draws its owner where it lies
  // beneath, as the owner shows (itself drawing its own owner when it is an
  // expanded dialog too), so the dialog's translucent root dims it as a
  // compositor would.
  bool DrawsOwnerBeneath() const {
    return owner_ != nullptr && window_->GetAttributes().expand && !IsGtkScreenComposited();
  }
  // Shifts by the owner's offset from this window; for an owner at (100, 100) and a dialog at (50,
  // 60) that is (50, 40). The recursion first draws the owner's own owner, so the stack builds
  // from the bottom up. Each owner's kit drawing and then its web views are painted.
  void DrawOwnerBeneath(cairo_t* cr) {
    if (!DrawsOwnerBeneath()) return;
    const UiRect ownerFrame = owner_->bounds_;
    cairo_save(cr);
    cairo_translate(cr, ownerFrame.left - bounds_.left, ownerFrame.top - bounds_.top);
    owner_->DrawOwnerBeneath(cr);
    owner_->window_->Paint(cr);
    DrawGtkBrowserViews(GTK_FIXED(owner_->layer_), cr);
    cairo_restore(cr);
  }

  // A change of this window's drawing shows in every dialog that draws it
  // beneath, however deep they are stacked.
  void QueueDrawOfDialogsDrawingThis() {
    // A dialog that does not draw its owner is skipped together with its own dialogs, since those
    // draw that dialog and not this window.
    for (GtkNativeWindow* owned : owned_) {
      if (!owned->DrawsOwnerBeneath()) continue;
      gtk_widget_queue_draw(owned->area_);
      owned->QueueDrawOfDialogsDrawingThis();
    }
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    // Clears first, then the owner beneath, then the kit drawing on top; returning TRUE ends
    // drawing for area_.
    Clear(cr);
    self->DrawOwnerBeneath(cr);
    self->window_->Paint(cr);
    const UiRect insets = self->window_->GetShadowInsets();
    // ProbeLayout receives the window and its shadow offset after every paint.
    ProbeLayout(*self->window_, self->Title(), insets.left, insets.top);
    return TRUE;
  }

  static gboolean OnDrawToolTip(GtkWidget* tip, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    PaintToolTip(cr, self->tipText_, {0, 0, gtk_widget_get_allocated_width(tip), gtk_widget_get_allocated_height(tip)});
    return TRUE;
  }

  // Each frame is a one-shot source. pump_ is cleared before RunAnimations, so an Invalidate
  // during the frame may queue the next one itself. The copied alive_ shows whether RunAnimations
  // destroyed the window. If the window survives, another frame is queued only when animations
  // remain and none is pending.
  static gboolean OnPump(gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    auto alive = self->alive_;
    self->pump_ = 0;
    self->window_->RunAnimations();  // may destroy the window (and this)
    if (!*alive) return G_SOURCE_REMOVE;
    if (self->window_->HasAnimations() && self->pump_ == 0) {
      self->pump_ = g_timeout_add(kAnimationFrameMs, &OnPump, self);
    }
    return G_SOURCE_REMOVE;
  }

  void UpdateCursor() {
    Control* hot = window_->GetHotControl();
    // With no hot control the arrow is shown.
    SetCursor(hot != nullptr ? hot->GetCursorType() : CursorType::kArrow);
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    auto alive = self->alive_;
    self->window_->MouseMove(self->ClientPoint(event->x, event->y));
    // MouseMove may destroy the window, so the cursor is updated only if it survived.
    if (*alive) self->UpdateCursor();
    return TRUE;
  }

  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    // Only single left presses reach the kit; double clicks and other buttons are swallowed.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return TRUE;
    // Root position and time are kept for a later BeginMove.
    self->pressRootX_ = static_cast<int>(event->x_root);
    self->pressRootY_ = static_cast<int>(event->y_root);
    self->pressTime_ = event->time;
    // Keys come back to the kit window from a web view.
    gtk_widget_grab_focus(self->area_);
    self->window_->MouseDown(self->ClientPoint(event->x, event->y));
    return TRUE;
  }

  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    // Only left releases are forwarded.
    if (event->button == 1) self->window_->MouseUp(self->ClientPoint(event->x, event->y));
    return TRUE;
  }

  // Each event is at most one step, +1 up or -1 down; a smooth event gives only the sign of
  // delta_y (-0.3 gives 1), and horizontal or zero-delta events send nothing.
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    int steps = 0;
    if (event->direction == GDK_SCROLL_UP) steps = 1;
    if (event->direction == GDK_SCROLL_DOWN) steps = -1;
    if (event->direction == GDK_SCROLL_SMOOTH) steps = event->delta_y < 0 ? 1 : event->delta_y > 0 ? -1 : 0;
    if (steps != 0) self->window_->MouseWheel(self->ClientPoint(event->x, event->y), steps);
    return TRUE;
  }

  // Returning FALSE when another widget has focus lets GTK deliver the key there. Ctrl+C sends
  // KeyDown('C', kModControl) and no character. A plain 'a' sends KeyDown('A', none) and then
  // Char("a"). Enter sends KeyDown(kKeyReturn) only, because its Unicode value is below 0x20.
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    // A focused web view takes its keys itself.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(self->widget_));
    if (focus != nullptr && focus != self->area_) return FALSE;
    auto alive = self->alive_;
    if (const int key = VirtualKeyOf(event->keyval); key != 0) {
      self->window_->KeyDown(key, ModifiersOf(event->state));
      // KeyDown may destroy the window, so nothing more is done once it is gone.
      if (!*alive) return TRUE;
    }
    const gunichar c = gdk_keyval_to_unicode(event->keyval);
    const bool command = (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
    // No Unicode value (0), control characters and DEL are not text, and Ctrl or Alt combinations
    // are left as commands.
    if (c >= 0x20 && c != 0x7f && !command) {
      // g_unichar_to_utf8 writes no terminator; the zero fill ends the string after the at most
      // six bytes it writes.
      char utf8[8] = {};
      g_unichar_to_utf8(c, utf8);
      self->window_->Char(utf8);
    }
    return TRUE;
  }

  static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, gpointer data) {
    static_cast<GtkNativeWindow*>(data)->window_->MouseLeave();
    return TRUE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    // The desktop's close (Alt+F4, the task bar) is the window's SC_CLOSE.
    auto* self = static_cast<GtkNativeWindow*>(data);
    // A disabled window ignores the close; TRUE always stops GTK from destroying the widget
    // itself.
    if (self->window_->IsWindowEnabled()) SendMessage(self->window_->GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }

  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    // Only the iconified bit is tracked; FALSE lets other handlers see the event too.
    if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
      self->iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    return FALSE;
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    // Converts the desktop's position and size to edges, e.g. x 100 and width 400 give left 100
    // and right 500.
    self->bounds_ = {event->x, event->y, event->x + event->width, event->y + event->height};
    self->UpdateShape();
    return FALSE;
  }

  // Not owned here.
  WindowImplBase* window_;
  // Null for a top-level window, and cleared when the owner is destroyed first.
  GtkNativeWindow* owner_;
  // Dialogs owned by this window, not owned in memory; each removes itself in its destructor.
  std::vector<GtkNativeWindow*> owned_;
  GtkWidget* widget_ = nullptr;
  GtkWidget* tip_ = nullptr;
  std::string tipText_;
  GtkWidget* area_ = nullptr;   // the kit window's drawing and pointer input
  GtkWidget* layer_ = nullptr;  // web views over the drawing
  // Copied into callbacks, which test it after calls that may delete this window.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Last frame set or configured, in screen coordinates.
  UiRect bounds_;
  bool iconified_ = false;
  // Zero when no pump timeout is pending.
  guint pump_ = 0;
  // Last cursor applied, so an unchanged cursor is not set again.
  CursorType cursor_ = CursorType::kArrow;
  int pressRootX_ = 0;
  int pressRootY_ = 0;
  // GDK_CURRENT_TIME until the first left press.
  guint32 pressTime_ = GDK_CURRENT_TIME;
};

// GtkStatusIcon is deprecated but is the one tray icon GTK 3 has; it shows
// where the desktop offers an XEmbed tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
class GtkTrayIcon : public NativeTrayIcon {
 public:
  // Falls back to the theme's named icon when png is empty or does not decode.
  GtkTrayIcon(const std::string& png, TrayMouseFunction onMouse) : onMouse_(std::move(onMouse)) {
    if (GdkPixbuf* pixbuf = PixbufFromPng(png)) {
      icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
      g_object_unref(pixbuf);
    } else {
      icon_ = gtk_status_icon_new_from_icon_name("applications-games");
    }
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(&OnPress), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(&OnRelease), this);
  }
  ~GtkTrayIcon() override {
    // Disconnects first, so no press callback reaches this object once it is torn down.
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
  }
  void SetToolTip(const std::string& text) override { gtk_status_icon_set_tooltip_text(icon_, text.c_str()); }
  // True only while a tray actually shows the icon.
  bool IsEmbedded() const { return gtk_status_icon_is_embedded(icon_); }

 private:
  // A left double click maps to WM_LBUTTONDBLCLK and a right press to WM_RBUTTONDOWN; a single
  // left press sends nothing, since its release sends WM_LBUTTONUP.
  static gboolean OnPress(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    if (event->button == 1 && event->type == GDK_2BUTTON_PRESS) self->onMouse_(WM_LBUTTONDBLCLK);
    if (event->button == 3 && event->type == GDK_BUTTON_PRESS) self->onMouse_(WM_RBUTTONDOWN);
    return TRUE;
  }
  static gboolean OnRelease(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    if (event->button == 1) static_cast<GtkTrayIcon*>(data)->onMouse_(WM_LBUTTONUP);
    return TRUE;
  }

  GtkStatusIcon* icon_ = nullptr;
  TrayMouseFunction onMouse_;
};
G_GNUC_END_IGNORE_DEPRECATIONS

// The desktop's CLIPBOARD selection. Its text arrives asynchronously, on
// the GTK main loop (the UI thread).
class GtkTextClipboard : public Clipboard {
 public:
  void SetText(const std::string& text) override {
    gtk_clipboard_set_text(Get(), text.data(), static_cast<gint>(text.size()));
  }
  // GTK carries only a bare pointer, so the callback is moved to the heap; OnText takes ownership
  // and deletes it after its single call.
  void RequestText(std::function<void(std::optional<std::string>)> done) override {
    auto* pending = new std::function<void(std::optional<std::string>)>(std::move(done));
    gtk_clipboard_request_text(Get(), &OnText, pending);
  }

 private:
  static GtkClipboard* Get() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }
  static void OnText(GtkClipboard*, const gchar* text, gpointer data) {
    // The unique_ptr frees the callback on every path. An empty callback is not called. Null text,
    // meaning no text is available, gives nullopt.
    std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
        static_cast<std::function<void(std::optional<std::string>)>*>(data));
    if (!*done) return;
    if (text == nullptr) {
      (*done)(std::nullopt);
    } else {
      (*done)(std::string(text));
    }
  }
};

// Per-item data for a menu item's activate handler, holding its own copy of the chosen callback.
struct MenuChoice {
  std::function<void(uint32_t)> chosen;
  uint32_t id;
};

// Read by PlaceMenu; bottomAlign puts the menu's bottom edge at y.
struct MenuPlace {
  int x;
  int y;
  bool bottomAlign;
};

UiRect WorkAreaOf(GdkMonitor* monitor) {
  // Without a monitor, a fixed 1024x768 area at the origin is assumed.
  if (monitor == nullptr) return {0, 0, 1024, 768};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.x + area.width, area.y + area.height};
}

class GtkBackend : public WindowBackend {
 public:
  // The destructor unregisters the clipboard only if it is still the current one, so a clipboard
  // set by other code is left in place.
  GtkBackend() { SetClipboard(&clipboard_); }
  ~GtkBackend() override {
    DropMenu();
    if (&GetClipboard() == &clipboard_) SetClipboard(nullptr);
  }

  std::unique_ptr<NativeWindow> CreateNativeWindow(WindowImplBase* window, NativeWindow* owner) override {
    return std::make_unique<GtkNativeWindow>(window, static_cast<GtkNativeWindow*>(owner));
  }

  // Uses the primary monitor, else the first; with neither, WorkAreaOf's default applies.
  UiRect GetWorkArea() const override {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    return WorkAreaOf(monitor);
  }

  UiRect GetWorkAreaAt(UiPoint point) const override {
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), point.x, point.y);
    // Falls back to the primary work area when no monitor lies at the point.
    return monitor != nullptr ? WorkAreaOf(monitor) : GetWorkArea();
  }

  // Gives the pointer's screen position, or (0, 0) when there is no seat or pointer.
  UiPoint GetCursorPos() const override {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0;
    int y = 0;
    if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
    return {x, y};
  }

  bool HasTray() const override {
    // False when no icon exists or none is embedded.
    return std::any_of(trayIcons_.begin(), trayIcons_.end(), [](const GtkTrayIcon* icon) { return icon->IsEmbedded(); });
  }

  std::unique_ptr<NativeTrayIcon> CreateTrayIcon(const std::string& png, TrayMouseFunction onMouse) override {
    // The tracked subclass keeps trayIcons_ in step with the icon's lifetime, so HasTray sees it.
    auto icon = std::make_unique<TrackedTrayIcon>(this, png, std::move(onMouse));
    return icon;
  }

  void ShowPopupMenu(NativeWindow*, UiPoint point, bool bottomAlign, const std::vector<MenuItem>& items,
                     std::function<void(uint32_t)> chosen) override {
    // Only one popup exists at a time; a previous menu is destroyed first.
    DropMenu();
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    for (const MenuItem& item : items) {
      GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
      // The destroy notify deletes each MenuChoice when its handler is disconnected along with the
      // item.
      g_signal_connect_data(entry, "activate", G_CALLBACK(&OnItem), new MenuChoice{chosen, item.id},
                            [](gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); },
                            GConnectFlags(0));
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), entry);
    }
    gtk_widget_show_all(menu_);
    // place_ lives in the backend, so the pointer given to gtk_menu_popup stays valid while the
    // menu is shown.
    place_ = {point.x, point.y, bottomAlign};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    // A menu placed at a screen point: the tray's owner may be hidden, so
    // there is no widget to anchor it to.
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, &PlaceMenu, &place_, 0, gtk_get_current_event_time());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  bool StartBrowserRuntime(const std::string& dataFolder) override { return StartGtkBrowserRuntime(dataFolder); }
  void ShutdownBrowserRuntime() override { ShutdownGtkBrowserRuntime(); }
  std::unique_ptr<NativeBrowserView> CreateBrowserView(NativeWindow* host, BrowserViewEvents events) override {
    auto* window = dynamic_cast<GtkNativeWindow*>(host);
    // A host that is not a GtkNativeWindow, null included, gets no view.
    if (window == nullptr) return nullptr;
    return window->CreateBrowserView(std::move(events));
  }

  // Returns false only when the chooser cannot be created; otherwise done is called later, from
  // OnFolderResponse. The parent is null when owner is not a GtkNativeWindow.
  bool ShowNativeFolderPicker(NativeWindow* owner, const std::string& title, const std::string& initialFolder,
                              std::function<void(std::optional<std::string>)> done) override {
    GtkWindow* parent = nullptr;
    if (auto* native = dynamic_cast<GtkNativeWindow*>(owner)) parent = GTK_WINDOW(native->widget());
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    if (chooser == nullptr) return false;
    if (!initialFolder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), initialFolder.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The callback is heap-held until OnFolderResponse deletes it; the chooser's reference is
    // released there too.
    auto* pending = new std::function<void(std::optional<std::string>)>(std::move(done));
    g_signal_connect(chooser, "response", G_CALLBACK(&OnFolderResponse), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return true;
  }

 private:
  class TrackedTrayIcon : public GtkTrayIcon {
   public:
    // The backend must outlive every icon it creates, since the destructor edits
    // backend_->trayIcons_.
    TrackedTrayIcon(GtkBackend* backend, const std::string& png, TrayMouseFunction onMouse)
        : GtkTrayIcon(png, std::move(onMouse)), backend_(backend) {
      backend_->trayIcons_.push_back(this);
    }
    ~TrackedTrayIcon() override {
      auto& icons = backend_->trayIcons_;
      icons.erase(std::remove(icons.begin(), icons.end(), this), icons.end());
    }

   private:
    GtkBackend* backend_;
  };

  void DropMenu() {
    if (menu_ == nullptr) return;
    // Destroying the menu also removes its items, which frees their MenuChoice data; the unref
    // drops the sunk reference.
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    menu_ = nullptr;
  }

  // Legacy positioning callback: with bottomAlign, y 700 and a menu height of 120 put the top at
  // 580; pushIn lets GTK move the menu back onto the screen.
  static void PlaceMenu(GtkMenu* menu, gint* x, gint* y, gboolean* pushIn, gpointer data) {
    const auto* place = static_cast<const MenuPlace*>(data);
    GtkRequisition size;
    gtk_widget_get_preferred_size(GTK_WIDGET(menu), nullptr, &size);
    *x = place->x;
    *y = place->bottomAlign ? place->y - size.height : place->y;
    *pushIn = TRUE;
  }

  static void OnItem(GtkMenuItem*, gpointer data) {
    const auto* choice = static_cast<const MenuChoice*>(data);
    // An empty chosen callback is ignored.
    if (choice->chosen) choice->chosen(choice->id);
  }

  static void OnFolderResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* done = static_cast<std::function<void(std::optional<std::string>)>*>(data);
    std::optional<std::string> folder;
    // Only ACCEPT with a filename yields a folder; cancelling or closing gives nullopt.
    if (response == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        folder = name;
        g_free(name);
      }
    }
    // All dialog state is released before the callback runs, so the callback is free to open
    // another picker.
    g_signal_handlers_disconnect_by_data(dialog, data);
    auto answer = std::move(*done);
    delete done;
    g_object_unref(dialog);
    if (answer) answer(std::move(folder));
  }

  // Non-owning, kept up to date by TrackedTrayIcon.
  std::vector<GtkTrayIcon*> trayIcons_;
  GtkTextClipboard clipboard_;
  // Holds a sunk reference; null when no menu is shown.
  GtkWidget* menu_ = nullptr;
  MenuPlace place_{};
};

}  // namespace

bool IsGtkScreenComposited() {
  GdkScreen* screen = gdk_screen_get_default();
  // False when there is no default screen.
  return screen != nullptr && gdk_screen_is_composited(screen);
}

bool UseGtkBackend() {
  // Returns false, installing nothing, when GTK cannot initialise, for example with no display.
  if (!gtk_init_check(nullptr, nullptr)) return false;
  UseGtkMessageLoop();
  SetWindowBackend(std::make_unique<GtkBackend>());
  // A skin that cannot be loaded is shown to the player, not only logged.
  GlobalManager::SetErrorReporter([](const std::string& title, const std::string& text) {
    // The message also goes to stderr; the dialog has no parent, is not modal and destroys itself
    // on any response.
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    GtkWidget* box = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                            text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    g_signal_connect(box, "response", G_CALLBACK(&gtk_widget_destroy), nullptr);
    gtk_widget_show(box);
  });
  const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
  // 96 DPI is scale 1, so 144 gives 1.5; a resolution that is not positive, such as GDK's -1 for
  // unset, leaves the scale unchanged.
  if (resolution > 0) GlobalManager::SetDpiScale(resolution / 96.0);
  return true;
}

}  // namespace ui
