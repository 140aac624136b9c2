/*
 * Builds and runs the application window: a GtkApplication that keeps one instance, a WebKit view
 * showing the interface page, and Impl, which serves as both the event sink and the window host
 * that commands use. Page script reaches the host only through a reply-capable handler in an
 * isolated world, and each message must carry the per-launch secret before it is dispatched.
 * Replies and events return to the main thread through run_on_main. claim_single_instance creates
 * the web context and the application, so it comes before build and run; the setters hand their
 * values on to an integration built later.
 */
#include "platform/gtk/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/app_state.h"
#include "core/text/json_text.h"
#include "core/random_token.h"
#include "platform/gtk/bridge_script.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/gtk_file_dialogs.h"
#include "platform/gtk/desktop_services_gtk.h"
#include "platform/gtk/stream_scheme.h"
#include "platform/gtk/ui_scheme.h"
#include "platform/gtk/webview_integration.h"

namespace paperlark {

namespace {

constexpr const char* kApplicationId = "app.paperlark.Paperlark";
constexpr const char* kBootBackground = "#f7f3ec";

// Steady-clock nanoseconds, for ordering and measuring within this run only; shown_at uses zero to
// mean not shown yet.
std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Different lengths return at once. Otherwise every byte is compared rather than stopping at the
// first difference, so the time taken does not depend on where equal-length strings differ.
bool secrets_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// True when the machine has a GPU render node the web view can use.
bool has_render_node() {
  // Looks for a renderD* node; a missing or unreadable /dev/dri counts as having no GPU.
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (dir == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) found = true;
  }
  g_dir_close(dir);
  return found;
}

std::string encode(const Json& value) { return json_text(value); }

}  // namespace

struct Shell::Impl final : EventSink, WindowHost {
  std::vector<std::string> argv;
  ShellOptions options;
  // Generated once per Shell; build bakes it into the bridge-world script, and on_message checks
  // every incoming message against it.
  std::string secret = random_hex(32);
  GtkApplication* app = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  const Dispatcher* dispatcher = nullptr;
  CommandContext command_context;
  // Reads window at call time, so dialogs opened after the window is destroyed get no parent.
  GtkFileDialogs dialogs{[this]() { return window != nullptr ? GTK_WINDOW(window) : nullptr; }};
  GtkDesktopServices desktop;
  std::function<std::vector<std::string>(const std::vector<std::string>&, const std::string&)> second_launch;
  // Exit status returned when this process only forwarded its arguments to a running instance.
  int forwarded_status = 0;
  // Time of the first show, or zero; written once by compare-exchange and readable through
  // Shell::shown_at.
  std::atomic<std::int64_t> shown_at{0};
  // Cleared when the web process dies; close requests then skip the page and destroy the window
  // directly.
  bool web_process_alive = true;
  // Set by destroy so that a second destroy does nothing and on_delete lets GTK close the window.
  bool destroying = false;
  std::unique_ptr<WebviewIntegration> integration;
  WebviewIntegration::DropHandler drop_handler;
  WebviewIdleState* idle_state = nullptr;
  // Serves paperlark-stream on worker threads; reaches the broker through
  // the state set with the commands, before the first page loads.
  StreamHandler stream_handler = [this](const StreamRequest& request) {
    return handle_stream_request(request,
                                 broker_stream_source(command_context.state ? &command_context.state->broker : nullptr));
  };

  // EventSink
  void emit(const std::string& event, const Json& payload) override {
    // Serialises on the calling thread, then copies the event name and text into a task that
    // delivers them on the main thread.
    std::string text = encode(payload);
    run_on_main([this, event, text]() { deliver(event, text); });
  }

  // Events go to the bridge's isolated world, which hands them to the
  // page's listeners; page script cannot call into that world.
  void deliver(const std::string& event, const std::string& payload) {
    // Drops the event when there is no view or the view has left the interface page.
    if (view == nullptr || !is_ui_uri(webkit_web_view_get_uri(view))) return;
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "e", "s", event.c_str());
    g_variant_dict_insert(&dict, "p", "s", payload.c_str());
    // No callback is given, so the script's result and any error are ignored; the dictionary
    // supplies the e and p arguments of the delivery function.
    webkit_web_view_call_async_javascript_function(view, kDeliverFunctionBody, -1, g_variant_dict_end(&dict),
                                                   kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
  }

  // WindowHost
  void show() override {
    if (window == nullptr) return;
    std::int64_t expected = 0;
    // Only the first call finds zero and records the time; later calls skip the trace.
    if (shown_at.compare_exchange_strong(expected, monotonic_ns())) {
      if (std::getenv("PAPERLARK_STARTUP_TRACE") != nullptr) {
        std::fprintf(stderr, "Paperlark: window shown at %lld\n", static_cast<long long>(shown_at.load()));
      }
    }
    // build maps the window fully transparent; showing restores full opacity.
    gtk_widget_set_opacity(window, 1.0);
    gtk_widget_show(window);
  }
  void focus() override {
    if (window != nullptr) gtk_window_present(GTK_WINDOW(window));
  }
  void unminimize() override {
    if (window != nullptr) gtk_window_deiconify(GTK_WINDOW(window));
  }
  void minimize() override {
    if (window != nullptr) gtk_window_iconify(GTK_WINDOW(window));
  }
  void toggle_maximize() override {
    if (window == nullptr) return;
    if (gtk_window_is_maximized(GTK_WINDOW(window))) {
      gtk_window_unmaximize(GTK_WINDOW(window));
    } else {
      gtk_window_maximize(GTK_WINDOW(window));
    }
  }
  bool is_maximized() override { return window != nullptr && gtk_window_is_maximized(GTK_WINDOW(window)); }
  bool is_visible() override {
    // Counts as visible only after the first show, while visible and mapped and not iconified;
    // with no GdkWindow yet, the iconified check is skipped.
    if (window == nullptr || shown_at.load() == 0 || !gtk_widget_get_visible(window) || !gtk_widget_get_mapped(window))
      return false;
    GdkWindow* surface = gtk_widget_get_window(window);
    return surface == nullptr || (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) == 0;
  }
  void request_close() override {
    // The page decides: it destroys the window unless a handler cancels.
    if (view != nullptr && web_process_alive && is_ui_uri(webkit_web_view_get_uri(view))) {
      // The close request reaches the page as an event with the JSON payload null.
      deliver(kCloseRequestedEvent, "null");
    } else {
      destroy();
    }
  }
  void destroy() override {
    if (window == nullptr || destroying) return;
    destroying = true;
    gtk_widget_destroy(window);
  }
  void start_dragging() override {
    if (window == nullptr) return;
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Starts a window-manager move with button 1 at the pointer's root position, since the window
    // has no decorations to drag.
    gtk_window_begin_move_drag(GTK_WINDOW(window), 1, x, y, GDK_CURRENT_TIME);
  }
  void open_devtools() override {
    if (view == nullptr) throw std::runtime_error("the calling window could not be found");
    webkit_web_inspector_show(webkit_web_view_get_inspector(view));
  }
  void print(std::optional<PaperSize> paper) override {
    if (view == nullptr) throw std::runtime_error("the calling window could not be found");
    // Kept for run_print_operation; a second print before the idle callback runs overwrites it.
    print_paper = paper;
    // The dialog runs from the loop, after the command has answered; the page learns how the
    // operation ended from the print-finished event (it keeps what it prints until then).
    g_idle_add(
        [](gpointer data) -> gboolean {
          static_cast<Impl*>(data)->run_print_operation();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  std::optional<PaperSize> print_paper;

  // Paper of the given size, without margins: a standard paper when one has that size (either
  // way round, to a point and a half), else a custom one; landscape when wider than tall.
  static GtkPageSetup* page_setup_for(const PaperSize& paper) {
    // Example: 842 by 595 points gives short 595 and long 842, which lie within 1.5 of A4's 595.28
    // by 841.89, so A4 is chosen; the width is larger, so the orientation is landscape.
    const double short_side = std::min(paper.width_pt, paper.height_pt);
    const double long_side = std::max(paper.width_pt, paper.height_pt);
    GtkPaperSize* chosen = nullptr;
    // FALSE leaves out custom sizes; the list and its entries are freed once the first match has
    // been copied.
    GList* sizes = gtk_paper_size_get_paper_sizes(FALSE);
    for (GList* item = sizes; item != nullptr; item = item->next) {
      auto* size = static_cast<GtkPaperSize*>(item->data);
      const double w = gtk_paper_size_get_width(size, GTK_UNIT_POINTS);
      const double h = gtk_paper_size_get_height(size, GTK_UNIT_POINTS);
      if (chosen == nullptr && std::abs(std::min(w, h) - short_side) <= 1.5 && std::abs(std::max(w, h) - long_side) <= 1.5) {
        chosen = gtk_paper_size_copy(size);
      }
    }
    g_list_free_full(sizes, reinterpret_cast<GDestroyNotify>(gtk_paper_size_free));
    // Reached only when no standard size matches; the custom size is already in portrait, and
    // orientation is applied separately.
    if (chosen == nullptr) chosen = gtk_paper_size_new_custom("paperlark-document-page", "Document page", short_side, long_side, GTK_UNIT_POINTS);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_paper_size(setup, chosen);
    gtk_page_setup_set_orientation(setup, paper.width_pt > paper.height_pt ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_POINTS);
    gtk_paper_size_free(chosen);
    return setup;
  }

  // Heap record shared by the two signal handlers: failed fills in error, and finished reads it
  // and frees the record.
  struct PrintJob {
    Impl* shell;
    std::string error;
  };

  void print_finished(const char* outcome, const std::string& message) {
    emit(contract::events::kPrintFinished, Json{{"outcome", outcome}, {"message", message}});
  }

  static void on_print_failed(WebKitPrintOperation*, GError* error, PrintJob* job) {
    // A non-empty error makes the finished handler report "failed" with this text.
    job->error = error != nullptr && error->message != nullptr ? error->message : "the print operation failed";
  }

  static void on_print_operation_finished(WebKitPrintOperation* operation, PrintJob* job) {
    job->shell->print_finished(job->error.empty() ? "printed" : "failed", job->error);
    // Frees the job and drops the reference from webkit_print_operation_new.
    delete job;
    g_object_unref(operation);
  }

  void run_print_operation() {
    if (view == nullptr) {
      print_finished("failed", "the window is gone");
      return;
    }
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    if (print_paper) {
      GtkPageSetup* setup = page_setup_for(*print_paper);
      webkit_print_operation_set_page_setup(operation, setup);
      g_object_unref(setup);
    }
    // Owned from here by the finished handler, or by the cancel branch below.
    auto* job = new PrintJob{this, {}};
    g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), job);
    g_signal_connect(operation, "finished", G_CALLBACK(on_print_operation_finished), job);
    // Desktop tests stand in for the person at the print dialog: with --automation and
    // PAPERLARK_PRINT_TO_FILE, the operation prints to that PDF file without asking.
    const char* to_file = options.automation ? std::getenv("PAPERLARK_PRINT_TO_FILE") : nullptr;
    if (to_file != nullptr && *to_file != '\0') {
      GtkPrintSettings* settings = gtk_print_settings_new();
      // A path that cannot become a URI leaves the output URI unset.
      gchar* uri = g_filename_to_uri(to_file, nullptr, nullptr);
      gtk_print_settings_set_printer(settings, "Print to File");
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      if (uri != nullptr) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
      webkit_print_operation_set_print_settings(operation, settings);
      g_free(uri);
      g_object_unref(settings);
      webkit_print_operation_print(operation);
      return;
    }
    if (webkit_print_operation_run_dialog(operation, GTK_WINDOW(window)) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
      // A cancelled dialog prints nothing and never reaches "finished".
      delete job;
      g_object_unref(operation);
      print_finished("cancelled", "");
    }
  }

  void simulate_drop(const std::vector<std::string>& paths) override {
    // Needs both the automation option and a built window.
    if (!options.automation || !integration) throw std::runtime_error("file drops are simulated only under automation");
    integration->drop(paths);
  }

  // A message from a frame of the web view. Only the interface's own top
  // frame knows the secret; anything else is refused before it is read.
  void on_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Error replies are JSON text, for example "refused" is sent as "\"refused\"", matching the
    // fallback in on_script_message.
    auto refuse = [reply](const char* why) {
      webkit_script_message_reply_return_error_message(reply, encode(Json(why)).c_str());
    };
    // Checked before anything is read: the page must still be the interface, and the message must
    // be a string.
    if (view == nullptr || !is_ui_uri(webkit_web_view_get_uri(view)) || !jsc_value_is_string(value)) {
      refuse("refused");
      return;
    }
    gchar* raw = jsc_value_to_string(value);
    // With exceptions off, malformed text yields a value that is not an object, so it falls to the
    // refusal below.
    Json message = Json::parse(raw, raw + std::strlen(raw), nullptr, false);
    g_free(raw);
    if (!message.is_object() || !message.contains("secret") || !message["secret"].is_string() ||
        !secrets_equal(message["secret"].get<std::string>(), secret)) {
      refuse("refused");
      return;
    }
    // A missing kind reads as "" and is refused; a name that is not a string becomes an empty
    // name, and missing args become null.
    std::string kind = message.value("kind", "");
    const Json& name_value = message.contains("name") ? message["name"] : Json();
    std::string name = name_value.is_string() ? name_value.get<std::string>() : std::string();
    const Json& args = message.contains("args") ? message["args"] : Json();
    if (kind != "command" || dispatcher == nullptr) {
      refuse("refused");
      return;
    }
    // The answer may come later and from another thread, so the JS context and the reply are
    // referenced here; the main-thread task drops both.
    JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    webkit_script_message_reply_ref(reply);
    // The callback may run on any thread: it encodes the result there, once, and the task on the
    // main thread returns it as a value or as an error message.
    Reply answer(name, [js, reply](bool ok, const Json& result) {
      // A reply may hold a whole document: its text is made once and shared, never copied.
      auto text = std::make_shared<const std::string>(encode(result));
      run_on_main([js, reply, ok, text]() {
        if (ok) {
          JSCValue* value = jsc_value_new_string(js, text->c_str());
          webkit_script_message_reply_return_value(reply, value);
          g_object_unref(value);
        } else {
          webkit_script_message_reply_return_error_message(reply, text->c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });
    });
    // The dispatcher may answer before returning or later; either way the reply is completed
    // through answer.
    dispatcher->dispatch(name, args, command_context, answer);
  }

  void create_context() {
    // With a data folder, site data goes under it and the cache under its cache subfolder;
    // otherwise WebKit's default locations are used.
    WebKitWebsiteDataManager* data = nullptr;
    if (options.webview_data_folder) {
      std::string base = *options.webview_data_folder;
      data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                             (base + "/cache").c_str(), nullptr);
    }
    context = data != nullptr ? webkit_web_context_new_with_website_data_manager(data) : webkit_web_context_new();
    if (data != nullptr) g_object_unref(data);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Both custom schemes are registered on the context before build creates a view that loads
    // from them.
    register_ui_scheme(context);
    register_stream_scheme(context, &stream_handler);
    // Only under automation may a WebDriver session attach, and each session is given the existing
    // view.
    if (options.automation) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, Impl* self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "paperlark");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
  }

  // The automation session drives the one existing view instead of creating a new one.
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, Impl* self) { return self->view; }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    Impl* self) {
    // Any exception from on_message becomes a refusal, so every message still gets an answer; TRUE
    // marks it handled.
    try {
      self->on_message(value, reply);
    } catch (...) {
      webkit_script_message_reply_return_error_message(reply, "\"refused\"");
    }
    return TRUE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, Impl* self) {
    // Once destroying, GTK may close the window. While the live interface page is shown, closing
    // is handed to the page and the default close is blocked; otherwise GTK closes it.
    if (self->destroying) return FALSE;
    if (self->view != nullptr && self->web_process_alive && is_ui_uri(webkit_web_view_get_uri(self->view))) {
      self->request_close();
      return TRUE;
    }
    return FALSE;
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, Impl* self) {
    // Later close requests bypass the dead page.
    self->web_process_alive = false;
  }

  static void on_view_close(WebKitWebView*, Impl* self) { self->destroy(); }

  static void on_window_destroyed(GtkWidget*, Impl* self) {
    // Clearing the pointers turns later window and view calls into no-ops.
    if (self->integration) self->integration->detach();
    self->window = nullptr;
    self->view = nullptr;
  }

  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, Impl* self) {
    // The local invocation returns 0 at once. Launches forwarded by later instances reach
    // second_launch, each problem line goes to that instance's stderr, and any problem makes its
    // exit status 1.
    if (!g_application_command_line_get_is_remote(command_line)) return 0;
    int argc = 0;
    gchar** args = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> remote_argv;
    for (int i = 0; i < argc; ++i) remote_argv.emplace_back(args[i] != nullptr ? args[i] : "");
    g_strfreev(args);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    if (!self->second_launch) return 0;
    std::vector<std::string> problems = self->second_launch(remote_argv, cwd != nullptr ? cwd : "");
    for (const std::string& line : problems) g_application_command_line_printerr(command_line, "%s\n", line.c_str());
    return problems.empty() ? 0 : 1;
  }

  bool build() {
    if (app == nullptr) return false;
    content = webkit_user_content_manager_new();
    // The privileged handler exists only in the bridge's isolated world,
    // whose script runs in the interface's top frame alone: no other frame
    // and no page script can post to it. The page's world gets the API
    // object, which holds nothing secret.
    const char* allow[] = {"paperlark://app/*", nullptr};
    std::string world_script = bridge_world_script(secret);
    WebKitUserScript* world = webkit_user_script_new_for_world(
        world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kBridgeWorld, allow, nullptr);
    webkit_user_content_manager_add_script(content, world);
    webkit_user_script_unref(world);
    std::string page_script = bridge_page_script();
    WebKitUserScript* page = webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, page);
    webkit_user_script_unref(page);
    // Registered in the bridge world only, so the handler is invisible to the page's own world.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, kBridgeWorld);
    // The detailed signal name limits the connection to messages for this handler.
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                     G_CALLBACK(on_script_message), this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // A missing render node switches hardware acceleration off.
    if (!has_render_node()) {
      // Without a GPU the accelerated compositor renders through a software
      // path that can stop presenting frames; draw on the CPU instead.
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content, "settings", settings, "is-controlled-by-automation",
                                        options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    GdkRGBA background;
    // This colour shows until the page paints its own background.
    gdk_rgba_parse(&background, kBootBackground);
    webkit_web_view_set_background_color(view, &background);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);

    // An undecorated window of 1100 by 750 by default, centred, no smaller than 360 by 420.
    window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "Paperlark");
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 750);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GdkGeometry hints{};
    hints.min_width = 360;
    hints.min_height = 420;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    gtk_window_set_icon_name(GTK_WINDOW(window), "paperlark");
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
    // The integration receives the handlers set before build; setters called later forward to it
    // directly.
    integration = std::make_unique<WebviewIntegration>(window, view, content, *this);
    integration->set_drop_handler(drop_handler);
    integration->set_idle_state(idle_state);

    webkit_web_view_load_uri(view, kUiIndex);

    // Mapped but fully transparent until the page asks to be shown: the web
    // view paints and runs animation frames only in a mapped window.
    gtk_widget_set_opacity(window, 0.0);
    // Maps the window while its opacity is 0; show() makes it opaque.
    gtk_widget_show_all(window);
    return true;
  }
};

// Impl's initialiser generates the secret here.
Shell::Shell(std::vector<std::string> argv, ShellOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->argv = std::move(argv);
  impl_->options = std::move(options);
}

Shell::~Shell() {
  // Only the application reference is dropped here; the window and the view go with GTK's
  // destruction.
  if (impl_->app != nullptr) g_object_unref(impl_->app);
}

// Returns true when this process should go on to build and run, and false when its arguments were
// forwarded to a running instance.
bool Shell::claim_single_instance() {
  int argc = 0;
  char** argv = nullptr;
  g_set_prgname("paperlark");
  g_set_application_name("Paperlark");
  // The window class (WM_CLASS paperlark/Paperlark), the Wayland app id and
  // the icon name all match the desktop entry paperlark.desktop.
  gtk_window_set_default_icon_name("paperlark");
  // GTK is initialised without command-line arguments; an unavailable display throws.
  if (!gtk_init_check(&argc, &argv)) throw std::runtime_error("no display");
  impl_->create_context();
  // HANDLES_COMMAND_LINE makes later launches deliver their arguments to the command-line signal
  // of this instance.
  impl_->app = gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(impl_->app, "command-line", G_CALLBACK(Impl::on_command_line), impl_.get());
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(impl_->app), nullptr, &error)) {
    // No session bus: run on our own, without the single-instance guard.
    g_clear_error(&error);
    g_object_unref(impl_->app);
    impl_->app = gtk_application_new(kApplicationId, G_APPLICATION_NON_UNIQUE);
    // Even if this registration fails, the process carries on as the only instance.
    if (!g_application_register(G_APPLICATION(impl_->app), nullptr, nullptr)) return true;
  }
  // Remote: running the application forwards argv to the primary instance and yields its exit
  // status.
  if (g_application_get_is_remote(G_APPLICATION(impl_->app))) {
    std::vector<char*> args;
    for (auto& arg : impl_->argv) args.push_back(arg.data());
    args.push_back(nullptr);
    impl_->forwarded_status =
        g_application_run(G_APPLICATION(impl_->app), static_cast<int>(impl_->argv.size()), args.data());
    return false;
  }
  return true;
}

int Shell::forwarded_status() const { return impl_->forwarded_status; }

void Shell::on_second_launch(
    std::function<std::vector<std::string>(const std::vector<std::string>&, const std::string&)> handler) {
  impl_->second_launch = std::move(handler);
}

void Shell::set_commands(const Dispatcher* dispatcher, CommandContext context) {
  impl_->dispatcher = dispatcher;
  // The window, events, dialogs and desktop fields are overwritten with Impl's own, whatever the
  // caller put there.
  context.window = impl_.get();
  context.events = impl_.get();
  context.dialogs = &impl_->dialogs;
  context.desktop = &impl_->desktop;
  impl_->command_context = context;
}

void Shell::on_files_dropped(std::function<void(const std::vector<std::string>&)> handler) {
  // Kept so that build can pass it to an integration created later.
  impl_->drop_handler = handler;
  if (impl_->integration) impl_->integration->set_drop_handler(std::move(handler));
}

// Same pattern: stored for build, and forwarded at once if the integration already exists.
void Shell::set_idle_state(WebviewIdleState& state) {
  impl_->idle_state = &state;
  if (impl_->integration) impl_->integration->set_idle_state(&state);
}

bool Shell::build() { return impl_->build(); }

int Shell::run() {
  // The arguments were taken at start-up; the loop needs none of them.
  char name[] = "paperlark";
  char* args[] = {name, nullptr};
  // Runs the main loop until the application quits and returns its exit status.
  return g_application_run(G_APPLICATION(impl_->app), 1, args);
}

EventSink& Shell::events() { return *impl_; }
WindowHost& Shell::window() { return *impl_; }
// Zero until the window is first shown.
std::int64_t Shell::shown_at() const { return impl_->shown_at.load(); }

}  // namespace paperlark
