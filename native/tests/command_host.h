// A program's command side without the desktop: real state objects (an
// in-memory database, an empty broker), every registered command, and
// worker commands run to completion on the calling thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "commands/dispatcher.h"
#include "core/store/persistence.h"

namespace paperlark::testing {

// The message a handler fails with ("" when it succeeds).
inline std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const CommandError& e) {
    return e.code.empty() ? e.message : Json{{"code", e.code}, {"message", e.message}}.dump();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

struct Answer {
  bool ok = false;
  Json value;
};

class CommandHost {
 public:
  explicit CommandHost(std::vector<std::string> startup = {}) : state(in_memory_db(), std::move(startup)) {
    register_all_commands(dispatcher);
    dispatcher.set_executor([](Execution, std::string, std::function<void()> task) { task(); });
    context.state = &state;
  }

  Answer call(const std::string& name, const Json& args = Json::object()) {
    Answer answer;
    dispatcher.dispatch(name, args, context, Reply(name, [&answer](bool ok, const Json& value) {
                          answer.ok = ok;
                          answer.value = value;
                        }));
    return answer;
  }

  static std::unique_ptr<Db> in_memory_db() {
    auto conn = Connection::open(":memory:");
    initialise(*conn);
    return std::make_unique<Db>(std::move(conn), true);
  }

  AppState state;
  Dispatcher dispatcher;
  CommandContext context;
};

}  // namespace paperlark::testing
