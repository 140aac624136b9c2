/*
 * Implements the desktop services with GLib, GIO and GTK. Paths become file URIs for GIO's default
 * handlers. Revealing a file asks the session bus for a freedesktop file manager and falls back to
 * opening the parent folder. The image editor is looked up on PATH and spawned directly, and the
 * clipboard getters block on GTK's wait functions. Every GError failure is turned into a
 * std::runtime_error by throw_gerror.
 */
#include "platform/gtk/desktop_services_gtk.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "commands/external/external_rules.h"
#include "platform/gtk/fontconfig_fonts.h"

namespace paperlark {

namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// Takes ownership of the error, frees it and throws its message; a call that failed without
// setting an error gives "unknown error".
[[noreturn]] void throw_gerror(GError* error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  throw std::runtime_error(message);
}

// g_filename_to_uri accepts only absolute paths, so a relative path surfaces here as an exception
// rather than a wrong URI.
std::string file_uri(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) throw_gerror(error);
  std::string out(uri);
  g_free(uri);
  return out;
}

// Example: "/home/u/notes.md" gives "/home/u"; a bare "notes.md" with no slash gives ".".
std::string parent_folder(const std::string& path) {
  gchar* dir = g_path_get_dirname(path.c_str());
  std::string out(dir);
  g_free(dir);
  return out;
}

// Hands the URI to whatever application GIO registers as its default for that scheme or file type;
// a refusal throws.
void launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) throw_gerror(error);
}

// True when a file manager answers on the session bus or can be started
// by it.
bool file_manager_available(GDBusConnection* bus) {
  // First asks the bus daemon which names it can start on demand, with a one-second timeout. A
  // failed call is only cleared and leaves found false, so the second query still runs.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
  bool found = false;
  if (reply != nullptr) {
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* name = nullptr;
    while (!found && g_variant_iter_loop(names, "&s", &name)) found = g_strcmp0(name, kFileManagerName) == 0;
    g_variant_iter_free(names);
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  if (found) return true;
  // Not activatable: fall back to whether the name is owned right now, that is, whether a file
  // manager is already running.
  reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", g_variant_new("(s)", kFileManagerName), G_VARIANT_TYPE("(b)"),
                                      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
  if (reply != nullptr) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    found = owned;
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  return found;
}

// The file manager may take a while to start: its answer is not waited
// for; if it refuses, the folder opens instead.
void on_show_items_done(GObject* source, GAsyncResult* result, gpointer data) {
  // data is the string allocated in show_item; this callback owns it and deletes it on both the
  // success and the failure path.
  auto* folder_uri = static_cast<std::string*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
  } else {
    std::fprintf(stderr, "Paperlark: the file manager could not show the file (%s); opening its folder\n",
                 error->message);
    g_clear_error(&error);
    try {
      launch_default(*folder_uri);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Paperlark: could not open the folder: %s\n", e.what());
    }
  }
  delete folder_uri;
}

}  // namespace

void GtkDesktopServices::open_uri(const std::string& uri) { launch_default(uri); }

// Both URIs are built before any bus traffic, so a path that cannot become a URI throws without
// side effects.
void GtkDesktopServices::show_item(const std::string& path) {
  std::string item = file_uri(path);
  std::string folder = file_uri(parent_folder(path));
  // Without a session bus the folder is opened directly.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus != nullptr && file_manager_available(bus)) {
    const gchar* items[] = {item.c_str(), nullptr};
    // ShowItems takes the list of item URIs and a startup id, which is left empty. The call is
    // asynchronous with no timeout, and a heap copy of the folder URI travels to the callback for
    // the fallback.
    g_dbus_connection_call(bus, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
                           g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           on_show_items_done, new std::string(folder));
    g_object_unref(bus);
    return;
  }
  if (bus != nullptr) g_object_unref(bus);
  launch_default(folder);
}

// The editors are tried in a fixed order of preference. When none is found, the file goes to its
// default handler instead; an unset PATH is searched as an empty list.
void GtkDesktopServices::launch_image_editor(const std::string& path) {
  const char* search_path = std::getenv("PATH");
  std::optional<std::string> editor =
      find_program({"pinta", "kolourpaint", "gimp"}, search_path != nullptr ? search_path : "");
  if (!editor) {
    launch_default(file_uri(path));
    return;
  }
  // No shell: the program and the file are the whole argument vector.
  gchar* argv[] = {const_cast<gchar*>(editor->c_str()), const_cast<gchar*>(path.c_str()), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_SEARCH_PATH, argv[0] is used exactly as find_program returned it. Stdin is
  // /dev/null and the child is not waited for; only a failure to start throws.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &error))
    throw_gerror(error);
}

std::vector<std::string> GtkDesktopServices::clipboard_files() {
  std::vector<std::string> paths;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Blocks in a nested main loop until the clipboard owner answers; null when nothing offers a URI
  // list, giving an empty result.
  gchar** uris = gtk_clipboard_wait_for_uris(clipboard);
  if (uris == nullptr) return paths;
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    // Only local files: other addresses name nothing on this disk.
    gchar* file = g_filename_from_uri(*uri, nullptr, nullptr);
    if (file == nullptr) continue;
    paths.emplace_back(file);
    g_free(file);
  }
  g_strfreev(uris);
  return paths;
}

std::optional<std::string> GtkDesktopServices::clipboard_bitmap() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Blocks like the URI getter; null when the clipboard offers no image.
  GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(clipboard);
  if (pixbuf == nullptr) return std::nullopt;
  std::optional<std::string> dib;
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  // Only 8-bit RGB pixbufs with 3 or 4 channels are converted; any other layout returns nullopt,
  // just like an empty clipboard.
  if (gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
      (channels == 3 || channels == 4)) {
    dib = dib_from_pixels(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), channels,
                          gdk_pixbuf_get_rowstride(pixbuf), gdk_pixbuf_read_pixels(pixbuf));
  }
  g_object_unref(pixbuf);
  return dib;
}

std::optional<std::string> GtkDesktopServices::clipboard_text() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // Null when the clipboard offers no text; otherwise the text is copied and GTK's buffer is
  // freed.
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  if (text == nullptr) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

std::vector<std::string> GtkDesktopServices::installed_font_names() { return fontconfig_full_names(); }

}  // namespace paperlark
