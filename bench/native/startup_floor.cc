// The floor for the start-up benchmark: a bare WebKitGTK window, built with
// the same compiler and flags as the program, that loads an empty page from
// a custom scheme and shows itself on the page's first animation frame. Given
// an address, it shows at once and loads that page instead (the open benchmark's
// static page).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

namespace {

GtkWidget* window = nullptr;

long long monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  static const char page[] =
      "<!doctype html><html><head><meta charset=utf-8><title>floor</title></head><body>"
      "<script>requestAnimationFrame(() => window.webkit.messageHandlers.shown.postMessage(''));</script>"
      "</body></html>";
  GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
  g_object_unref(stream);
}

void on_shown(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  static bool once = false;
  if (once) return;
  once = true;
  gtk_widget_set_opacity(window, 1.0);
  std::fprintf(stderr, "Paperlark: window shown at %lld\n", monotonic_ns());
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "shown");
  g_signal_connect(content, "script-message-received::shown", G_CALLBACK(on_shown), nullptr);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  // The same drawing mode as the program: on the CPU when there is no GPU.
  if (!g_file_test("/dev/dri/renderD128", G_FILE_TEST_EXISTS)) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 750);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (argc > 1) {
    webkit_web_view_load_uri(view, argv[1]);
  } else {
    webkit_web_view_load_uri(view, "floor://page/index.html");
    gtk_widget_set_opacity(window, 0.0);
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
