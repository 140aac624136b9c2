// What the host does with events from the web view: context-menu choices,
// new-window requests and dropped files. Pure decisions, so the desktop
// layer only reads the event and carries out the answer.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/events.h"

namespace paperlark {

// An http(s) address, after trimming white space.
bool is_web_link(const std::string& link);

// How the context menu of a frame is adjusted.
struct ContextMenuPlan {
  bool customize = false;     // false: the default menu, unchanged
  bool embedded = false;      // the frame is a document rendered from text
  bool link_items = false;    // append "Open link in Paperlark tab" and "Open link in browser"
  bool view_source = false;   // append "View source"
};
ContextMenuPlan plan_context_menu(const std::string& frame_uri, const std::string& link_uri);

inline constexpr const char* kOpenLinkInTab = "Open link in Paperlark tab";
inline constexpr const char* kOpenLinkInBrowser = "Open link in browser";
inline constexpr const char* kViewSource = "View source";

enum class ContextChoice { OpenLinkInTab, OpenLinkInBrowser, ViewSource };

// What choosing a custom item does: an event for the page, or a link for the
// desktop's default handler, or nothing.
struct ContextAction {
  std::optional<std::string> event;
  nlohmann::json payload;
  std::optional<std::string> open_externally;
};
ContextAction context_menu_action(ContextChoice choice, bool embedded, const std::string& link);

// A page asked for a new window on `uri`: true when it becomes a web tab
// (the event has been emitted) and no window may be created.
bool handle_new_window(const std::string& uri, EventSink& events);

// Grants one dropped path (it must be an existing file); nullopt if refused.
using GrantExisting = std::function<std::optional<std::string>(const std::string& path)>;

// A drop of `paths`: diagnostics, then one "open-file" per accepted file in
// drop order. `grant` is empty when the broker is not available.
void handle_drop(const std::vector<std::string>& paths, const GrantExisting& grant, EventSink& events,
                 std::FILE* err);
void handle_drag_enter(std::size_t count, EventSink& events);
void handle_drag_leave(EventSink& events);

}  // namespace paperlark
