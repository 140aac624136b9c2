// The desktop services on a Linux desktop: GIO's default handlers, the
// freedesktop file-manager interface over D-Bus, an image editor found on
// PATH, the GTK clipboard and fontconfig. Call on the GTK main thread.
#pragma once

#include "core/desktop_services.h"

namespace paperlark {

class GtkDesktopServices final : public DesktopServices {
 public:
  void open_uri(const std::string& uri) override;
  void show_item(const std::string& path) override;
  void launch_image_editor(const std::string& path) override;
  std::vector<std::string> clipboard_files() override;
  std::optional<std::string> clipboard_bitmap() override;
  std::optional<std::string> clipboard_text() override;
  std::vector<std::string> installed_font_names() override;
};

}  // namespace paperlark
