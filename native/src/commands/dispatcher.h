// Named commands from the page: argument conversion, execution and the
// encoding of results and errors. Every call is answered exactly once.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace paperlark {

using Json = nlohmann::json;

struct AppState;
class DesktopServices;
class EventSink;
class FileDialogs;
class WindowHost;

enum class ArgType { String, OptionalString, Boolean, OptionalUInt, StringList, SessionTabs };

struct ArgSpec {
  std::string key;
  ArgType type;
};

// An argument key together with its type, as the generated contract
// declares it (contract::<command>::k<Key>). Reading an argument through
// one makes a renamed key or a changed type a compile error.
template <ArgType T>
struct ArgKey {
  const char* name;
  static constexpr ArgType type = T;
};

using SessionTab = std::pair<std::string, bool>;

// The converted arguments of one call, looked up by key. Only keys declared
// by the command are present; asking for another is a programming error.
class Args {
 public:
  using Value = std::variant<std::monostate, std::string, bool, std::uint64_t, std::vector<std::string>,
                             std::vector<SessionTab>>;

  const std::string& str(const std::string& key) const;
  std::optional<std::string> optional_str(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::optional<std::uint64_t> optional_uint(const std::string& key) const;
  const std::vector<std::string>& strings(const std::string& key) const;
  const std::vector<SessionTab>& session_tabs(const std::string& key) const;

  template <ArgType T>
  decltype(auto) operator[](ArgKey<T> key) const {
    if constexpr (T == ArgType::String) return str(key.name);
    else if constexpr (T == ArgType::OptionalString) return optional_str(key.name);
    else if constexpr (T == ArgType::Boolean) return boolean(key.name);
    else if constexpr (T == ArgType::OptionalUInt) return optional_uint(key.name);
    else if constexpr (T == ArgType::StringList) return strings(key.name);
    else return session_tabs(key.name);
  }

  void set(const std::string& key, Value value) { values_[key] = std::move(value); }

 private:
  const Value& at(const std::string& key) const;
  std::map<std::string, Value> values_;
};

// How a command's failures reach the page: the message as a plain string,
// or a {code, message} object naming the kind of failure.
enum class ErrorShape { Message, Coded };

// A handler's failure. `code` names its kind (one of the contract's error
// codes); only a command whose errors are coded sends it.
struct CommandError {
  std::string message;
  std::string code;
};
[[noreturn]] void fail(std::string message);
[[noreturn]] void fail(std::string code, std::string message);

// The error value a failed command answers with. The one place that
// decides the shape: {code, message} for a coded command (the contract's
// default code when the failure names none), the message alone otherwise.
Json error_value(ErrorShape shape, const std::string& code, const std::string& message);

// Everything a handler may reach besides its arguments. The pointers are to
// objects that live as long as the program; any may be null in tests.
struct CommandContext {
  AppState* state = nullptr;
  WindowHost* window = nullptr;
  EventSink* events = nullptr;
  FileDialogs* dialogs = nullptr;
  DesktopServices* desktop = nullptr;
};

using Handler = std::function<Json(const Args&, CommandContext&)>;

enum class Execution {
  EventLoop,  // runs to completion before the next call is taken
  // Touches files: runs on a worker thread. Calls naming the same file
  // (their `path` argument) run one at a time, in the order they came, so a
  // read after a save sees the saved bytes.
  Worker,
  // Uses the database: runs on the one thread that owns the connection, in
  // the order the calls came.
  Database,
  // Waits for the user (dialogs): runs on a thread of its own, so that it
  // holds no worker while the user decides.
  Dialog,
};

// The program's commands are declared in the contract and built by the
// generated contract::<command>::command(handler).
struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  Handler handler;
  Execution execution = Execution::EventLoop;
  ErrorShape errors = ErrorShape::Message;
};

// Answers a call once. Copies share one answer; later answers are dropped,
// and a call whose last copy goes away unanswered is rejected.
class Reply {
 public:
  using Sink = std::function<void(bool ok, const Json& value)>;
  Reply(std::string command, Sink sink);
  void resolve(const Json& value) const { answer(true, value); }
  void reject(const Json& error) const { answer(false, error); }
  bool answered() const { return state_->answered.load(); }

 private:
  struct State {
    std::string command;
    Sink sink;
    std::atomic<bool> answered{false};
    ~State();
  };
  void answer(bool ok, const Json& value) const;
  std::shared_ptr<State> state_;
};

class Dispatcher {
 public:
  using Task = std::function<void()>;
  // Starts a command that does not run on the event loop, given how it is
  // declared to run. Worker tasks with the same non-empty key must run one
  // at a time, in the order given; database tasks all in the order given.
  using Executor = std::function<void(Execution execution, std::string key, Task task)>;

  // Replaces a command of the same name.
  void add(Command command);
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // Where commands that do not run on the event loop go. Without one,
  // database commands run on the calling thread and the others on a
  // detached thread each.
  void set_executor(Executor executor) { executor_ = std::move(executor); }

  // Converts the arguments, runs the handler (now, or on a worker) and
  // answers through `reply`. Never throws.
  void dispatch(std::string_view name, const Json& args, const CommandContext& context, Reply reply) const;

 private:
  // Names grouped by length: only names of the same length are compared.
  std::map<std::size_t, std::vector<Command>> by_length_;
  Executor executor_;
};

// Converts `args` for `command`; the platform's rejection text on failure.
std::variant<Args, std::string> convert_args(const Command& command, const Json& args);

// Registers every command this build provides.
void register_all_commands(Dispatcher& dispatcher);

// Runs worker commands on `state`'s file workers and database commands on
// its database thread, as the program does; `state` must outlive the
// dispatcher's use.
void use_state_threads(Dispatcher& dispatcher, AppState& state);

}  // namespace paperlark
