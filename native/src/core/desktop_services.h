// What the desktop-integration commands ask of the desktop: the default
// handler for links, the file manager, an image editor, the clipboard and
// the installed fonts.
// Implemented by the desktop layer; every method is called on the
// event-loop thread. Failures throw std::runtime_error with the system's
// text.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace paperlark {

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  // Hands an address to the desktop's default handler; does not wait for
  // the program it starts.
  virtual void open_uri(const std::string& uri) = 0;
  // Shows the file selected in the file manager, or at least its folder.
  virtual void show_item(const std::string& path) = 0;
  // Opens an image in the desktop's image editor; does not wait.
  virtual void launch_image_editor(const std::string& path) = 0;

  // The clipboard, one kind of content at a time: local file paths in
  // clipboard order (empty when there are none), a 32-bit device-independent
  // bitmap, or UTF-8 text.
  virtual std::vector<std::string> clipboard_files() = 0;
  virtual std::optional<std::string> clipboard_bitmap() = 0;
  virtual std::optional<std::string> clipboard_text() = 0;

  // The full name of each installed font ("Nimbus Roman Bold"), as the
  // font system gives it (not necessarily UTF-8); empty when the font
  // system cannot be read.
  virtual std::vector<std::string> installed_font_names() = 0;
};

}  // namespace paperlark
