/*
 * Runs GTK native file choosers for a worker thread. run packs the request into a heap Task,
 * queues it on the default main context, and blocks on a future. The queued callback builds and
 * shows a modal chooser and passes the Pending promise to on_response, which fulfils it with a
 * path, a cancel or an error. Ownership of Pending moves from run to the Task and then to the
 * response signal, so whichever holds it last deletes it.
 */
#include "platform/gtk/gtk_file_dialogs.h"

#include <future>
#include <memory>
#include <stdexcept>

namespace paperlark {

namespace {

// The user's answer: a path, a cancel (no path, no error), or the dialog
// layer's error text.
struct Outcome {
  // Set only when the user accepts an item that has a local path.
  std::optional<std::string> path;
  // Set when the accepted item has no local path; run rethrows it as std::runtime_error.
  std::optional<std::string> error;
};

// A heap box for the promise, so that its address can travel through a gpointer.
struct Pending {
  std::promise<Outcome> promise;
};

// "*.[mM][dD]": GTK patterns compare letter case exactly, extensions here
// do not.
std::string any_case_pattern(const std::string& extension) {
  // Example: "md" gives "*.[mM][dD]" and "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]"; characters that
  // are not letters, such as dots and digits, are copied unchanged.
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes over the Pending passed at signal connection; it is freed when this handler returns,
  // after the promise is set.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Outcome outcome;
  // Any other response, such as cancel or closing the chooser, leaves both fields empty, which run
  // returns as nullopt.
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    char* path = file != nullptr ? g_file_get_path(file) : nullptr;
    if (path != nullptr) {
      outcome.path = path;
    } else {
      outcome.error = "the chosen item is not a local file";
    }
    g_free(path);
    if (file != nullptr) g_object_unref(file);
  }
  pending->promise.set_value(std::move(outcome));
  // Drops the reference that gtk_file_chooser_native_new returned, once the answer is delivered.
  g_object_unref(dialog);
}

}  // namespace

std::optional<std::string> GtkFileDialogs::choose_file_to_open(const FileFilter& filter) {
  return run(GTK_FILE_CHOOSER_ACTION_OPEN, filter, std::nullopt);
}

std::optional<std::string> GtkFileDialogs::choose_file_to_save(const FileFilter& filter,
                                                               const std::optional<std::string>& default_name) {
  return run(GTK_FILE_CHOOSER_ACTION_SAVE, filter, default_name);
}

std::optional<std::string> GtkFileDialogs::run(GtkFileChooserAction action, const FileFilter& filter,
                                               const std::optional<std::string>& default_name) {
  // Waiting on the loop's own thread would stop the loop that answers.
  if (g_main_context_is_owner(g_main_context_default())) {
    throw std::runtime_error("a file dialog cannot be opened from the event-loop thread");
  }
  auto pending = std::make_unique<Pending>();
  std::future<Outcome> answer = pending->promise.get_future();

  struct Task {
    GtkFileDialogs* self;
    GtkFileChooserAction action;
    FileFilter filter;
    std::optional<std::string> default_name;
    Pending* pending;
  };
  // pending.release() moves ownership into the Task; from here either the response handler or the
  // destroy notify frees it.
  auto* task = new Task{this, action, filter, default_name, pending.release()};
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* task = static_cast<Task*>(data);
        // parent_ is called here, on the loop thread; a null result leaves the chooser without a
        // transient parent.
        GtkWindow* parent = task->self->parent_ ? task->self->parent_() : nullptr;
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(nullptr, parent, task->action, nullptr, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, FALSE);
        // Local-only lets on_response turn the chosen GFile into a filesystem path.
        gtk_file_chooser_set_local_only(chooser, TRUE);
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, task->filter.name.c_str());
        for (const auto& extension : task->filter.extensions)
          gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
        if (task->action == GTK_FILE_CHOOSER_ACTION_SAVE) {
          gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
          if (task->default_name) gtk_file_chooser_set_current_name(chooser, task->default_name->c_str());
        }
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        // The response handler now owns Pending; clearing task->pending keeps the destroy notify
        // from freeing it a second time.
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), task->pending);
        task->pending = nullptr;
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
        return G_SOURCE_REMOVE;
      },
      task,
      [](gpointer data) {
        auto* task = static_cast<Task*>(data);
        delete task->pending;  // only when the dialog was never shown
        delete task;
      });

  // Blocks this worker until on_response sets the promise.
  Outcome outcome = answer.get();
  if (outcome.error) throw std::runtime_error(*outcome.error);
  // No error: a path means accepted, and nullopt means cancelled.
  return outcome.path;
}

}  // namespace paperlark
