// Watches the X screen for the open benchmark: captures the root window every
// interval, and when it has not changed for the quiet period (or the time is
// up) prints one line per distinct frame: the monotonic time it was first seen,
// and how much of the last (settled) frame's ink it already showed, from 0 to 1.
// Frames are compared downsampled four times in each direction, on grey values.
// Ink is counted inside the program's window only (the largest window mapped on
// the root when the screen settled), against the window's own background: the
// bare root around a window would otherwise count as ink a blank window matches.
// Of that, only samples that also stand out from a neighbour count (strokes of
// text and lines), not the inside of flat panels of another colour, which a
// window shows as soon as it is painted, before any of its text.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

long long monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Frame {
  long long at;
  std::vector<unsigned char> grey;
};

std::vector<unsigned char> capture(Display* display, Window root, int width, int height) {
  XImage* image = XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap);
  std::vector<unsigned char> grey;
  if (!image) return grey;
  grey.reserve(static_cast<size_t>(width / 4) * (height / 4));
  for (int y = 0; y + 3 < height; y += 4) {
    for (int x = 0; x + 3 < width; x += 4) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
      grey.push_back(static_cast<unsigned char>((r * 3 + g * 6 + b) / 10));
    }
  }
  XDestroyImage(image);
  return grey;
}

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// The largest mapped top-level window, in root coordinates.
Area largest_window(Display* display, Window root) {
  Area best;
  Window root_return, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root_return, &parent, &children, &count)) return best;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
    if (static_cast<long>(a.width) * a.height > static_cast<long>(best.width) * best.height) best = {a.x, a.y, a.width, a.height};
  }
  if (children) XFree(children);
  return best;
}
}  // namespace

int main(int argc, char** argv) {
  const int interval_ms = argc > 1 ? std::atoi(argv[1]) : 50;
  const int quiet_ms = argc > 2 ? std::atoi(argv[2]) : 3000;
  const int limit_ms = argc > 3 ? std::atoi(argv[3]) : 60000;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "screen_watch: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  const long long start = monotonic_ns();
  std::printf("start %lld\n", start);
  std::fflush(stdout);
  std::vector<Frame> frames;
  frames.push_back({start, capture(display, root, attributes.width, attributes.height)});
  long long last_change = start;
  bool changed = false;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
    const long long now = monotonic_ns();
    auto grey = capture(display, root, attributes.width, attributes.height);
    if (grey != frames.back().grey) {
      frames.push_back({now, std::move(grey)});
      last_change = now;
      changed = true;
    }
    if (changed && now - last_change >= quiet_ms * 1000000LL) break;
    if (now - start >= limit_ms * 1000000LL) break;
  }
  // What matches is counted over the settled frame's ink: the pixels away from its most common
  // (background) grey, so that a blank window does not already count as most of a sparse page.
  const auto& last = frames.back().grey;
  const int columns = attributes.width / 4;
  Area area = largest_window(display, root);
  if (area.width <= 0 || area.height <= 0) area = {0, 0, attributes.width, attributes.height};
  std::vector<size_t> inside;
  for (size_t i = 0; i < last.size(); ++i) {
    const int x = static_cast<int>(i % columns) * 4, y = static_cast<int>(i / columns) * 4;
    if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) inside.push_back(i);
  }
  size_t counts[256] = {};
  for (size_t i : inside) ++counts[last[i]];
  int background = 0;
  for (int v = 1; v < 256; ++v) if (counts[v] > counts[background]) background = v;
  std::vector<size_t> ink;
  const auto contrast = [&](size_t i, size_t j) { return j < last.size() && std::abs(static_cast<int>(last[i]) - last[j]) > 40; };
  for (size_t i : inside) {
    if (std::abs(static_cast<int>(last[i]) - background) <= 40) continue;
    if (contrast(i, i + 1) || contrast(i, i + columns) || (i % columns > 0 && contrast(i, i - 1)) || (i >= static_cast<size_t>(columns) && contrast(i, i - columns))) ink.push_back(i);
  }
  std::fprintf(stderr, "screen_watch: window %dx%d+%d+%d, %zu ink samples\n", area.width, area.height, area.x, area.y, ink.size());
  for (const auto& frame : frames) {
    size_t same = 0;
    for (size_t i : ink) same += i < frame.grey.size() && std::abs(static_cast<int>(frame.grey[i]) - last[i]) <= 24;
    std::printf("frame %lld %.4f\n", frame.at, ink.empty() ? 1.0 : static_cast<double>(same) / ink.size());
  }
  XCloseDisplay(display);
  return 0;
}
