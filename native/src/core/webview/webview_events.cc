/*
 * Turns web-view events into decisions and page events: which frames get a custom context menu,
 * what a chosen item does, whether a new-window request becomes a web tab, and which dropped files
 * are opened. Everything leaves through the EventSink, the error stream or a returned value, so
 * nothing here touches a window.
 */
#include "core/webview/webview_events.h"

#include "contract/host_events.h"

namespace paperlark {

namespace {

// Returns an empty string when the text is empty or all white space; otherwise both ends are cut
// at the first and last non-space characters.
std::string trim(const std::string& text) {
  const char* space = " \t\n\r\f\v";
  auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// rfind with start position 0 can only match at the very beginning, so this tests the prefix
// without scanning the rest of the text.
bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

bool is_web_link(const std::string& link) {
  std::string t = trim(link);
  return (starts_with(t, "http://") && t.size() > 6) || (starts_with(t, "https://") && t.size() >= 8);
}

// Only text documents (about:srcdoc frames) and http(s) frames get a custom menu; any other frame
// keeps the default one. View source is offered only in embedded frames, and the link items only
// when a link was under the pointer.
ContextMenuPlan plan_context_menu(const std::string& frame_uri, const std::string& link_uri) {
  ContextMenuPlan plan;
  plan.embedded = frame_uri == "about:srcdoc";
  if (!plan.embedded && !starts_with(frame_uri, "http://") && !starts_with(frame_uri, "https://")) {
    plan.embedded = false;
    return plan;
  }
  plan.customize = true;
  plan.link_items = !link_uri.empty();
  plan.view_source = plan.embedded;
  return plan;
}

// In an embedded frame the page gets an event with no payload. Elsewhere only web links act, so a
// non-web link yields an empty action. View source always becomes its event.
ContextAction context_menu_action(ContextChoice choice, bool embedded, const std::string& link) {
  ContextAction action;
  switch (choice) {
    case ContextChoice::OpenLinkInTab:
      if (embedded) {
        action.event = contract::events::kContextOpenLinkTab;
      } else if (is_web_link(link)) {
        action.event = contract::events::kOpenUrl;
        action.payload = link;
      }
      break;
    case ContextChoice::OpenLinkInBrowser:
      if (embedded) {
        action.event = contract::events::kContextOpenLinkExternal;
      } else if (is_web_link(link)) {
        action.open_externally = link;
      }
      break;
    case ContextChoice::ViewSource:
      action.event = contract::events::kContextViewSource;
      break;
  }
  return action;
}

// Returns false for anything that is not a web link, leaving the request to the caller.
bool handle_new_window(const std::string& uri, EventSink& events) {
  if (!is_web_link(uri)) return false;
  events.emit(contract::events::kOpenUrl, uri);
  return true;
}

void handle_drag_enter(std::size_t count, EventSink& events) {
  events.emit(contract::events::kDropDebug, "enter: " + std::to_string(count) + " path(s)");
}

void handle_drag_leave(EventSink& events) { events.emit(contract::events::kDropDebug, "leave"); }

// Diagnostics go to err, flushed at once, and to the page before any file is handled. Every grant
// is tried before any open-file event is emitted, and a path that is refused or throws is left
// out. With no grant function nothing opens.
void handle_drop(const std::vector<std::string>& paths, const GrantExisting& grant, EventSink& events,
                 std::FILE* err) {
  std::string count = std::to_string(paths.size()) + " path(s)";
  std::fprintf(err, "[paperlark][dragdrop] DROP: %s\n", count.c_str());
  std::fflush(err);
  events.emit(contract::events::kDropDebug, "DROP: " + count);
  if (!grant) return;
  std::vector<std::string> granted;
  for (const auto& path : paths) {
    try {
      if (auto display = grant(path)) granted.push_back(*display);
    } catch (...) {
      // A refused file is skipped; the others still open.
    }
  }
  for (const auto& display : granted) events.emit(contract::events::kOpenFile, display);
}

}  // namespace paperlark
