// What host code may ask of the main window. Implemented by the desktop
// layer; every method is called on the event-loop thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace paperlark {

struct PaperSize {
  double width_pt = 0;
  double height_pt = 0;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void show() = 0;
  virtual void focus() = 0;
  virtual void unminimize() = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual bool is_maximized() = 0;
  // Shown, mapped and not minimised.
  virtual bool is_visible() = 0;
  // A close request: the page is asked first and may cancel it.
  virtual void request_close() = 0;
  // Closes at once, without asking the page.
  virtual void destroy() = 0;
  virtual void start_dragging() = 0;
  // Handles `paths` as if they were dropped on the window. Only the desktop
  // tests use it: throws std::runtime_error unless the program runs under
  // automation.
  virtual void simulate_drop(const std::vector<std::string>& paths) = 0;
  // Throws std::runtime_error with the shell's message on failure.
  virtual void open_devtools() = 0;
  // Prints the page through the web view's print dialog. With a paper size
  // (points, both above 0), the dialog starts on that paper with no margins.
  virtual void print(std::optional<PaperSize> paper) = 0;
};

}  // namespace paperlark
