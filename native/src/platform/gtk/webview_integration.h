// Everything the host does to the web view beyond loading the interface:
// the context menu, new-window requests, dropped files and idle suspension.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/webview/webview_idle.h"

namespace paperlark {

// Bridges one GTK window and its WebKit view to the host: context menu, new-window requests, drag
// and drop, window state and the IdleWindow queries used for idle suspension.
class WebviewIntegration : public IdleWindow {
 public:
  using DropHandler = std::function<void(const std::vector<std::string>& paths)>;

  // `events` is held by reference, so the sink must outlive this object.
  WebviewIntegration(GtkWidget* window, WebKitWebView* view, WebKitUserContentManager* content, EventSink& events);
  ~WebviewIntegration() override;

  // Replaces any earlier handler. The handler receives each batch of dropped paths as a whole
  // list.
  void set_drop_handler(DropHandler handler) { drop_handler_ = std::move(handler); }
  void set_idle_state(WebviewIdleState* state);
  // The same path a real drop takes, for dropped paths already read.
  void drop(const std::vector<std::string>& paths);
  // Called when the window is going away: no callback touches it after.
  void detach();

  // IdleWindow
  std::optional<bool> is_minimized() override;
  std::optional<bool> is_visible() override;
  // The result arrives later through `done`, not as a return value.
  void try_suspend(std::function<void(SuspendOutcome)> done) override;
  void resume() override;

 private:
  // Each static handler below takes the instance as its final argument, in the GLib signal
  // user-data position, so it can be connected with `self` as user data.
  struct MenuTarget;
  static void on_frame_address(WebKitUserContentManager*, WebKitJavascriptResult* result, WebviewIntegration* self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  WebviewIntegration* self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, WebviewIntegration* self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                 WebviewIntegration* self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, WebviewIntegration* self);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                               WebviewIntegration* self);
  static void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint info,
                           guint time, WebviewIntegration* self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, WebviewIntegration* self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, WebviewIntegration* self);
  // The flags choose which groups of custom items are added, and `link` is the URI those link
  // items act on.
  void add_custom_items(WebKitContextMenu* menu, bool embedded, bool link_items, bool view_source,
                        const std::string& link);

  GtkWidget* window_;
  WebKitWebView* view_;
  EventSink& events_;
  DropHandler drop_handler_;
  // Owned here, so its lifetime ends with this object.
  std::unique_ptr<IdleSuspender> idle_;
  // Starts true. Because it is a shared_ptr, copies held by pending callbacks can outlive this
  // object and still be read.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::string last_frame_address_;
  // steady_clock keeps this value monotonic, so changes to the wall clock do not shift it.
  std::chrono::steady_clock::time_point last_frame_time_;
  // These three flags carry drag-and-drop progress between the separate motion, leave, drop and
  // data signals.
  bool drag_entered_ = false;
  bool drop_pending_ = false;
  bool enter_pending_ = false;
  bool minimized_ = false;
};

}  // namespace paperlark
