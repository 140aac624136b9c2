/*
 * Checks the webview glue's decisions without a real browser: which context-menu items a frame
 * gets, what each choice turns into, which new-window requests become open-url events, how a drop
 * turns granted paths into open-file events, and when an idle window is suspended. A recording
 * sink catches events, a temporary file catches log lines read back with fgets, and the idle
 * timers run on a fake clock the test advances by hand.
 */
#include "core/webview/webview_events.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "core/webview/webview_idle.h"

namespace paperlark {
namespace {

// Keeps each event with its JSON payload in arrival order, so whole sequences compare with ==.
struct RecordingSink : EventSink {
  std::vector<std::pair<std::string, nlohmann::json>> events;
  void emit(const std::string& event, const nlohmann::json& payload) override { events.emplace_back(event, payload); }
};

TEST(WebviewEvents, ContextMenuPlans) {
  struct Case {
    const char* frame;
    const char* link;
    bool customize, embedded, link_items, view_source;
  };
  // Only about:srcdoc frames count as embedded and get view-source. http and https frames get a
  // customised menu, with link items only when a link is present. The app's own scheme,
  // about:blank, blob frames and an empty URL keep the default menu.
  const Case cases[] = {
      {"about:srcdoc", "https://a.example/x", true, true, true, true},
      {"about:srcdoc", "", true, true, false, true},
      {"https://site.example/page", "https://a.example/", true, false, true, false},
      {"http://site.example/", "", true, false, false, false},
      {"paperlark://app/index.html", "https://a.example/", false, false, false, false},
      {"about:blank", "https://a.example/", false, false, false, false},
      {"blob:paperlark://app/1234", "", false, false, false, false},
      {"", "", false, false, false, false},
  };
  for (const auto& c : cases) {
    auto plan = plan_context_menu(c.frame, c.link);
    EXPECT_EQ(plan.customize, c.customize) << c.frame;
    EXPECT_EQ(plan.embedded, c.embedded) << c.frame;
    EXPECT_EQ(plan.link_items, c.link_items) << c.frame;
    EXPECT_EQ(plan.view_source, c.view_source) << c.frame;
  }
}

TEST(WebviewEvents, ContextMenuChoices) {
  using C = ContextChoice;
  struct Case {
    C choice;
    bool embedded;
    const char* link;
    std::optional<std::string> event;
    nlohmann::json payload;
    std::optional<std::string> external;
  };
  const Case cases[] = {
      // Inside an embedded document the view resolves the link itself.
      {C::OpenLinkInTab, true, "https://a.example/", "paperlark:context-open-link-tab", nullptr, std::nullopt},
      {C::OpenLinkInBrowser, true, "https://a.example/", "paperlark:context-open-link-external", nullptr,
       std::nullopt},
      {C::ViewSource, true, "", "paperlark:context-view-source", nullptr, std::nullopt},
      // Elsewhere only web links act, reported as they came.
      {C::OpenLinkInTab, false, " https://a.example/ ", "paperlark:open-url", " https://a.example/ ", std::nullopt},
      {C::OpenLinkInBrowser, false, "http://a.example/", std::nullopt, nullptr, "http://a.example/"},
      {C::OpenLinkInBrowser, false, "mailto:someone@example.com", std::nullopt, nullptr, std::nullopt},
      {C::OpenLinkInTab, false, "javascript:alert(1)", std::nullopt, nullptr, std::nullopt},
      {C::OpenLinkInTab, false, "HTTPS://A.EXAMPLE/", std::nullopt, nullptr, std::nullopt},
  };
  // Outside embedded documents the link goes out with its spaces untouched. Uppercase HTTPS,
  // mailto and javascript links give neither an event nor anything to open.
  for (const auto& c : cases) {
    auto action = context_menu_action(c.choice, c.embedded, c.link);
    EXPECT_EQ(action.event, c.event) << c.link;
    EXPECT_EQ(action.payload, c.payload) << c.link;
    EXPECT_EQ(action.open_externally, c.external) << c.link;
  }
}

TEST(WebviewEvents, NewWindowRequests) {
  RecordingSink sink;
  // Only the https URL returns true and emits open-url. The single-event check below shows the
  // refused URLs emit nothing.
  EXPECT_TRUE(handle_new_window("https://example.com/a", sink));
  EXPECT_FALSE(handle_new_window("about:blank", sink));
  EXPECT_FALSE(handle_new_window("", sink));
  EXPECT_FALSE(handle_new_window("file:///etc/passwd", sink));
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].first, "paperlark:open-url");
  EXPECT_EQ(sink.events[0].second, "https://example.com/a");
}

TEST(WebviewEvents, DropsOpenAcceptedFilesInOrder) {
  RecordingSink sink;
  std::FILE* err = std::tmpfile();
  // A folder and a missing file are refused by the broker; the rest open.
  std::map<std::string, std::string> grantable = {{"/docs/a.md", "/docs/a.md"}, {"/docs/b.pdf", "/docs/b.pdf"}};
  // Plays the broker: a listed path comes back in its granted form, any other path is refused with
  // nullopt, and /docs/throws throws. handle_drop must absorb that throw and still open the later
  // a.md.
  GrantExisting grant = [&](const std::string& p) -> std::optional<std::string> {
    if (p == "/docs/throws") throw std::runtime_error("lock poisoned");
    auto it = grantable.find(p);
    if (it == grantable.end()) return std::nullopt;
    return it->second;
  };
  handle_drag_enter(4, sink);
  handle_drop({"/docs/b.pdf", "/docs/folder", "/docs/throws", "/docs/a.md"}, grant, sink, err);
  handle_drag_leave(sink);

  // Refused and throwing paths leave no event. Accepted ones open in drop order, b.pdf before
  // a.md, between the enter/DROP debug lines and leave.
  std::vector<std::pair<std::string, nlohmann::json>> expected = {
      {"drop-debug", "enter: 4 path(s)"}, {"drop-debug", "DROP: 4 path(s)"}, {"open-file", "/docs/b.pdf"},
      {"open-file", "/docs/a.md"},        {"drop-debug", "leave"},
  };
  EXPECT_EQ(sink.events, expected);
  std::rewind(err);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  EXPECT_STREQ(line, "[paperlark][dragdrop] DROP: 4 path(s)\n");
  std::fclose(err);
}

// The idle logic with a fake window and a clock that the test advances.
struct FakeWindow : IdleWindow {
  std::optional<bool> minimized = false, visible = true;
  int suspends = 0, resumes = 0;
  IdleWindow::SuspendOutcome outcome;
  std::optional<bool> is_minimized() override { return minimized; }
  std::optional<bool> is_visible() override { return visible; }
  // Calls done at once with the preset outcome, so a declined suspension is handled inside the
  // same clock.advance.
  void try_suspend(std::function<void(SuspendOutcome)> done) override {
    ++suspends;
    done(outcome);
  }
  void resume() override { ++resumes; }
};

// timer() queues each task with its due time. advance moves now forward, runs every task due by
// then and requeues the rest. Because pending is emptied first, a task that schedules another
// timer puts it on the fresh list, where it waits for a later advance.
struct FakeClock {
  std::chrono::milliseconds now{0};
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
  IdleSuspender::Timer timer() {
    return [this](std::chrono::milliseconds delay, std::function<void()> task) {
      pending.emplace_back(now + delay, std::move(task));
    };
  }
  void advance(std::chrono::seconds by) {
    now += by;
    auto due = std::move(pending);
    pending.clear();
    for (auto& [at, task] : due) {
      if (at <= now) task();
      else pending.emplace_back(at, std::move(task));
    }
  }
};

TEST(WebviewIdle, SuspendsOnlyAfterFortyFiveQuietSeconds) {
  using namespace std::chrono_literals;
  WebviewIdleState state;
  FakeClock clock;
  FakeWindow window;
  std::FILE* err = std::tmpfile();
  IdleSuspender idle(state, clock.timer(), err);
  // The suspender asks this when a timer fires, which lets the last case simulate a window that
  // has gone.
  auto lookup = [&]() -> IdleWindow* { return &window; };

  // Minimised, restored after 30 s: never suspended; restoring resumes.
  window.minimized = true;
  idle.on_resized(window, lookup);
  clock.advance(30s);
  window.minimized = false;
  idle.on_resized(window, lookup);
  // The minimise started a 45 s timer. After 90 s in all it would long have fired, so zero
  // suspends shows that restoring at 30 s cancelled it.
  clock.advance(60s);
  EXPECT_EQ(window.suspends, 0);
  EXPECT_EQ(window.resumes, 1);

  // Minimised for 50 s: suspended once, even with a second resize event.
  window.minimized = true;
  idle.on_resized(window, lookup);
  clock.advance(10s);
  idle.on_resized(window, lookup);
  // Now 60 s have passed since the first resize and 50 s since the second, so any due time from
  // either is past. One suspend shows a repeated resize while minimised adds none.
  clock.advance(50s);
  EXPECT_EQ(window.suspends, 1);

  // Focus cancels a pending suspension; a hidden (not minimised) window
  // and a failed "visible" question behave as the rules say.
  idle.on_resized(window, lookup);
  idle.on_focused(window);
  clock.advance(50s);
  EXPECT_EQ(window.suspends, 1);
  // on_focused both cancels the timer the resize just started and resumes, so resumes reaches 2.
  EXPECT_EQ(window.resumes, 2);
  window.minimized = std::nullopt;
  window.visible = false;
  window.outcome.declined = true;
  // With minimised unknown but visible false the window counts as hidden, so a suspension is tried
  // after 45 s. The declined outcome produces the log line checked at the end.
  idle.on_resized(window, lookup);
  clock.advance(45s);
  EXPECT_EQ(window.suspends, 2);
  window.visible = std::nullopt;  // counts as visible: resume
  idle.on_resized(window, lookup);
  EXPECT_EQ(window.resumes, 3);

  // A window that is gone when the timer fires is left alone.
  window.visible = false;
  idle.on_resized(window, [] { return static_cast<IdleWindow*>(nullptr); });
  clock.advance(45s);
  EXPECT_EQ(window.suspends, 2);

  std::rewind(err);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  // This is the only line in err, coming from the declined attempt. The vanished window was never
  // tried.
  EXPECT_STREQ(line, "Paperlark: WebView2 declined idle suspension\n");
  std::fclose(err);
}

}  // namespace
}  // namespace paperlark
