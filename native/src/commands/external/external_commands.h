// Commands that reach the desktop: links to the default browser or mail
// program, a document shown in the file manager, an image handed to an
// image editor, the clipboard, the installed font families and the images
// beside an image. Every path is checked with the path broker first.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "commands/dispatcher.h"

namespace paperlark {

class DesktopServices;
class PathBroker;

// The folder under the temporary folder that receives clipboard bitmaps.
std::filesystem::path clipboard_image_folder();

void open_external(DesktopServices& desktop, const std::string& url);
void reveal_in_file_explorer(PathBroker& broker, DesktopServices& desktop, const std::string& path);
void edit_image_external(PathBroker& broker, DesktopServices& desktop, const std::string& path);
// {"kind": "files"|"image"|"text"|"empty", ...}; bitmaps are written under
// `image_folder` (created when missing).
Json read_clipboard_content(PathBroker& broker, DesktopServices& desktop, const std::filesystem::path& image_folder);
// Family names of the installed fonts (font_families of the desktop's
// font names).
std::vector<std::string> list_system_fonts(DesktopServices& desktop);
// The images in the folder of a granted image, itself included, granted and
// in natural order.
std::vector<std::string> list_sibling_images(PathBroker& broker, const std::string& path);

void register_external_commands(Dispatcher& dispatcher);

}  // namespace paperlark
