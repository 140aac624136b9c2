// The file dialogs of the desktop: GTK file choosers, created and shown on
// the event-loop thread while the calling worker thread waits, so the
// window keeps painting while a dialog is open.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "commands/dialogs/file_dialogs.h"

namespace paperlark {

class GtkFileDialogs final : public FileDialogs {
 public:
  // `parent` gives the window the dialogs belong to (may return null); it
  // is called on the event-loop thread.
  explicit GtkFileDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  std::optional<std::string> choose_file_to_open(const FileFilter& filter) override;
  std::optional<std::string> choose_file_to_save(const FileFilter& filter,
                                                 const std::optional<std::string>& default_name) override;

 private:
  std::optional<std::string> run(GtkFileChooserAction action, const FileFilter& filter,
                                 const std::optional<std::string>& default_name);
  std::function<GtkWindow*()> parent_;
};

}  // namespace paperlark
