/*
 * Ties one GTK window and its WebKitGTK web view to the program's portable context-menu, drag,
 * new-window and idle handling. The constructor injects a script into every frame that posts the
 * frame's address on each right-click and hooks the view's menu, new-window and drag signals and
 * the window's state and focus signals; detach, also run by the destructor, disconnects the view
 * and window handlers and clears the shared alive flag that deferred callbacks and menu items
 * check before using the object. A file drag moves through three flags, drag_entered_,
 * enter_pending_ and drop_pending_, which turn GTK's motion, leave, drop and data signals into one
 * enter, leave or drop. The class also answers the idle suspender's questions about whether the
 * window is minimized or visible.
 */
#include "platform/gtk/webview_integration.h"

#include <cstdio>
#include <thread>

#include "platform/gtk/main_loop.h"
#include "platform/gtk/ui_scheme.h"
#include "core/webview/webview_events.h"

namespace paperlark {

namespace {

// Reports each frame's address on a right-click, just before the web view
// asks for the context menu, which itself says nothing about the frame.
const char* const kFrameAddressScript =
    "document.addEventListener('contextmenu', function () {"
    "  try { window.webkit.messageHandlers.pkFrame.postMessage(String(location.href)); } catch (e) {}"
    "}, true);";

constexpr const char* kFrameHandler = "pkFrame";
// An address older than two seconds when a menu opens is ignored, so one from a right-click that
// never produced a menu is not reused.
constexpr auto kFrameAddressFresh = std::chrono::seconds(2);

bool is_open_in_new_window(WebKitContextMenuAction action) {
  // The menu's only items that open a link in a new tab or window.
  return action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW;
}

// URIs that g_filename_from_uri cannot turn into a local path are dropped: a list of two file URIs
// and one http link gives two paths.
std::vector<std::string> uri_list_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return paths;
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path != nullptr) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

// Drags that do not offer a URI list are left entirely to the web view by the drag handlers.
bool offers_uri_list(GdkDragContext* context) {
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  }
  return false;
}

}  // namespace

// The state one custom menu item needs when activated; it is owned by the item's signal connection
// and deleted when that closure is destroyed, and its shared alive flag makes activation after
// detach do nothing.
struct WebviewIntegration::MenuTarget {
  WebviewIntegration* self;
  std::shared_ptr<bool> alive;
  ContextChoice choice;
  bool embedded;
  std::string link;
};

WebviewIntegration::WebviewIntegration(GtkWidget* window, WebKitWebView* view, WebKitUserContentManager* content,
                                       EventSink& events)
    : window_(window), view_(view), events_(events) {
  // Injected at document start in all frames, so the listener exists before page scripts run; it
  // is registered for the capture phase.
  WebKitUserScript* script = webkit_user_script_new(kFrameAddressScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The handler name must match the "::pkFrame" detail of the signal connected below.
  webkit_user_content_manager_register_script_message_handler(content, kFrameHandler);
  g_signal_connect(content, "script-message-received::pkFrame", G_CALLBACK(on_frame_address), this);

  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), this);
}

WebviewIntegration::~WebviewIntegration() { detach(); }

void WebviewIntegration::detach() {
  // A second call returns at once; clearing the shared flag tells pending idle callbacks, menu
  // items and the suspender's getter that the object is gone.
  if (!*alive_) return;
  *alive_ = false;
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
  view_ = nullptr;
  window_ = nullptr;
}

void WebviewIntegration::set_idle_state(WebviewIdleState* state) {
  // A null state turns idle suspension off; otherwise any earlier suspender is replaced.
  if (state == nullptr) {
    idle_.reset();
    return;
  }
  // The timer sleeps on its own short-lived thread, then hands the task to
  // the event loop.
  auto timer = [](std::chrono::milliseconds delay, std::function<void()> task) {
    // Only the sleep happens off the event loop; post_to_main runs the task itself there.
    std::thread([delay, task = std::move(task)]() mutable {
      std::this_thread::sleep_for(delay);
      post_to_main(std::move(task));
    }).detach();
  };
  idle_ = std::make_unique<IdleSuspender>(*state, timer, stderr);
}

void WebviewIntegration::on_frame_address(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                          WebviewIntegration* self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Non-string messages are ignored; the address is kept with its arrival time for
  // on_context_menu.
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  self->last_frame_address_ = text;
  self->last_frame_time_ = std::chrono::steady_clock::now();
  g_free(text);
}

gboolean WebviewIntegration::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                             WebKitHitTestResult* hit, WebviewIntegration* self) {
  std::string frame;
  // A message at time t is used by a menu opened at t+0.5 s; at t+3 s the frame stays empty.
  if (std::chrono::steady_clock::now() - self->last_frame_time_ < kFrameAddressFresh) {
    frame = self->last_frame_address_;
  }
  // Cleared either way, so each address serves at most one menu.
  self->last_frame_address_.clear();
  const char* link_uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit)
                                                                     : nullptr;
  std::string link = link_uri != nullptr ? link_uri : "";
  ContextMenuPlan plan = plan_context_menu(frame, link);
  // Returning FALSE lets WebKit show the menu, here the stock one unchanged.
  if (!plan.customize) return FALSE;

  // Empty submenus go, then the items that would open another window.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = g_list_last(items); it != nullptr; it = it->prev) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    WebKitContextMenu* sub = webkit_context_menu_item_get_submenu(item);
    if (sub != nullptr && webkit_context_menu_get_n_items(sub) == 0) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = g_list_last(items); it != nullptr; it = it->prev) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    if (is_open_in_new_window(webkit_context_menu_item_get_stock_action(item))) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  self->add_custom_items(menu, plan.embedded, plan.link_items, plan.view_source, link);
  return FALSE;
}

void WebviewIntegration::add_custom_items(WebKitContextMenu* menu, bool embedded, bool link_items, bool view_source,
                                          const std::string& link) {
  auto append = [&](const char* label, ContextChoice choice) {
    GSimpleAction* action = g_simple_action_new("paperlark-context", nullptr);
    // Each item gets its own target carrying the link and the choice.
    auto* target = new MenuTarget{this, alive_, choice, embedded, link};
    g_signal_connect_data(
        action, "activate",
        G_CALLBACK(+[](GSimpleAction*, GVariant*, MenuTarget* t) {
          if (!*t->alive) return;
          ContextAction result = context_menu_action(t->choice, t->embedded, t->link);
          if (result.event) t->self->events_.emit(*result.event, result.payload);
          // Opens the address with the desktop's default handler asynchronously, with no
          // completion callback.
          if (result.open_externally) {
            g_app_info_launch_default_for_uri_async(result.open_externally->c_str(), nullptr, nullptr, nullptr,
                                                    nullptr);
          }
        }),
        target, [](gpointer data, GClosure*) { delete static_cast<MenuTarget*>(data); }, GConnectFlags(0));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), label, nullptr));
    g_object_unref(action);
  };
  if (link_items) {
    append(kOpenLinkInTab, ContextChoice::OpenLinkInTab);
    append(kOpenLinkInBrowser, ContextChoice::OpenLinkInBrowser);
  }
  if (view_source) append(kViewSource, ContextChoice::ViewSource);
}

// Returning null refuses the new view; the requested address goes to handle_new_window, which
// reports it through the events.
GtkWidget* WebviewIntegration::on_create(WebKitWebView*, WebKitNavigationAction* action, WebviewIntegration* self) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri != nullptr) handle_new_window(uri, self->events_);
  // This program has one window: no request creates another.
  return nullptr;
}

gboolean WebviewIntegration::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                            WebviewIntegration* self) {
  // Only the first motion of a drag asks for the URI list; enter_pending_ marks the data that
  // comes back as meant for the enter event rather than a drop.
  if (!self->drag_entered_ && offers_uri_list(context)) {
    self->drag_entered_ = true;
    self->enter_pending_ = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  return FALSE;
}

void WebviewIntegration::on_drag_leave(GtkWidget*, GdkDragContext*, guint, WebviewIntegration* self) {
  // GTK also sends "leave" just before a drop; only a drag that ends
  // elsewhere counts, which is known once no drop follows.
  if (!self->drag_entered_) return;
  // The leave is judged at idle priority: if a drop follows, drag-drop has set drop_pending_ by
  // then and no leave is reported. The alive flag covers a detach in between.
  std::shared_ptr<bool> alive = self->alive_;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* pair = static_cast<std::pair<WebviewIntegration*, std::shared_ptr<bool>>*>(data);
        if (*pair->second && pair->first->drag_entered_ && !pair->first->drop_pending_) {
          pair->first->drag_entered_ = false;
          handle_drag_leave(pair->first->events_);
        }
        return G_SOURCE_REMOVE;
      },
      new std::pair<WebviewIntegration*, std::shared_ptr<bool>>(self, alive),
      [](gpointer data) { delete static_cast<std::pair<WebviewIntegration*, std::shared_ptr<bool>>*>(data); });
}

gboolean WebviewIntegration::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                          WebviewIntegration* self) {
  if (!offers_uri_list(context)) return FALSE;
  // Files are taken here, so the web view neither navigates to them nor
  // hands the page a file without its path.
  self->drop_pending_ = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  // Stopping emission keeps the web view's own drop handling from running.
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

void WebviewIntegration::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                      guint, guint time, WebviewIntegration* self) {
  // A drop resets all three flags, reports the drag as done without deleting the source, and only
  // then passes the paths on.
  if (self->drop_pending_) {
    self->drop_pending_ = false;
    self->drag_entered_ = false;
    self->enter_pending_ = false;
    std::vector<std::string> paths = uri_list_paths(data);
    gtk_drag_finish(context, TRUE, FALSE, time);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    self->drop(paths);
  } else if (self->enter_pending_) {
    self->enter_pending_ = false;
    handle_drag_enter(uri_list_paths(data).size(), self->events_);
  }
}

void WebviewIntegration::drop(const std::vector<std::string>& paths) {
  if (drop_handler_) {
    drop_handler_(paths);
  } else {
    // With no drop handler set, the paths go to handle_drop with a null second argument and
    // stderr.
    handle_drop(paths, nullptr, events_, stderr);
  }
}

gboolean WebviewIntegration::on_window_state(GtkWidget*, GdkEventWindowState* event, WebviewIntegration* self) {
  // minimized_ follows every state event; the suspender hears only of iconified or withdrawn
  // changes and gets a getter that yields null once detached.
  self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (self->idle_ && (event->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0) {
    std::shared_ptr<bool> alive = self->alive_;
    self->idle_->on_resized(*self, [self, alive]() -> IdleWindow* { return *alive ? self : nullptr; });
  }
  return FALSE;
}

gboolean WebviewIntegration::on_focus_in(GtkWidget*, GdkEventFocus*, WebviewIntegration* self) {
  if (self->idle_) self->idle_->on_focused(*self);
  return FALSE;
}

std::optional<bool> WebviewIntegration::is_minimized() {
  // After detach there is no window, so both questions answer nullopt.
  if (window_ == nullptr) return std::nullopt;
  return minimized_;
}

std::optional<bool> WebviewIntegration::is_visible() {
  if (window_ == nullptr) return std::nullopt;
  // Visible here means the window is mapped.
  return gtk_widget_get_mapped(window_) != FALSE;
}

void WebviewIntegration::try_suspend(std::function<void(SuspendOutcome)> done) {
  // WebKitGTK offers no explicit suspension: a hidden view already stops
  // its animation frames and throttles its timers. Nothing to report.
  done(SuspendOutcome{});
}

// Nothing to undo, since try_suspend suspends nothing.
void WebviewIntegration::resume() {}

}  // namespace paperlark
