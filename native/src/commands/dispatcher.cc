/*
 * Turns a page call into a handler run and exactly one answer. Commands live in a map keyed by
 * name length and are looked up by exact name. convert_args checks the JSON arguments against the
 * command's declared ArgSpecs and yields an Args of variants or a rejection text. dispatch then
 * either runs the handler inline for event-loop commands or packages it as a task for the
 * executor, with a per-path ordering key. A Reply shares one State among all its copies, so only
 * the first answer reaches the sink, and the last copy to go away rejects a call that was never
 * answered.
 */
#include "commands/dispatcher.h"

#include "contract/host_contract.h"

#include <exception>
#include <stdexcept>
#include <thread>

namespace paperlark {

namespace {

// How a JSON value is named in a rejection reason.
std::string describe(const Json& value) {
  // Truncation counts bytes, so it can split a multi-byte character; the replace handler keeps
  // dump from throwing on that. For example, a 100-byte string becomes its first 60 bytes plus
  // "...".
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string: {
      std::string text = value.get_ref<const std::string&>();
      if (text.size() > 60) text = text.substr(0, 60) + "...";
      return "string " + Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Not derived from std::exception: it is caught only in convert_args, where its reason becomes the
// rejection text.
struct ConversionError {
  std::string reason;
};

[[noreturn]] void wrong_type(const Json& value, const char* expected) {
  throw ConversionError{"invalid type: " + describe(value) + ", expected " + expected};
}

std::string to_string(const Json& value) {
  if (!value.is_string()) wrong_type(value, "a string");
  return value.get<std::string>();
}

// Throws ConversionError on any mismatch. An optional type accepts JSON null as absent, the same
// as a missing key. Floats never satisfy OptionalUInt.
Args::Value convert(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::String:
      return to_string(value);
    case ArgType::OptionalString:
      if (value.is_null()) return std::monostate{};
      return to_string(value);
    case ArgType::Boolean:
      if (!value.is_boolean()) wrong_type(value, "a boolean");
      return value.get<bool>();
    case ArgType::OptionalUInt:
      if (value.is_null()) return std::monostate{};
      if (value.is_number_unsigned()) return value.get<std::uint64_t>();
      if (value.is_number_integer()) {
        if (value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
        // For example, -3 gives "invalid value: integer `-3`, expected a non-negative integer".
        throw ConversionError{"invalid value: integer `" + value.dump() + "`, expected a non-negative integer"};
      }
      wrong_type(value, "a non-negative integer");
    case ArgType::StringList: {
      // One non-string element rejects the whole list, and the first bad element is the one
      // reported.
      if (!value.is_array()) wrong_type(value, "a sequence of strings");
      std::vector<std::string> list;
      list.reserve(value.size());
      for (const auto& item : value) list.push_back(to_string(item));
      return list;
    }
    // Each item must be exactly [string, boolean]. For example, ["a.md", true] becomes ("a.md",
    // true), while ["a.md"] gives "invalid length 1, expected a tuple of size 2".
    case ArgType::SessionTabs: {
      if (!value.is_array()) wrong_type(value, "a sequence of [path, active] pairs");
      std::vector<SessionTab> tabs;
      tabs.reserve(value.size());
      for (const auto& item : value) {
        if (!item.is_array()) wrong_type(item, "a tuple of size 2");
        if (item.size() != 2) {
          throw ConversionError{"invalid length " + std::to_string(item.size()) + ", expected a tuple of size 2"};
        }
        std::string path = to_string(item[0]);
        if (!item[1].is_boolean()) wrong_type(item[1], "a boolean");
        tabs.emplace_back(std::move(path), item[1].get<bool>());
      }
      return tabs;
    }
  }
  // Reached only for an ArgType value outside the listed enumerators.
  throw ConversionError{"unsupported argument type"};
}

bool is_optional(ArgType type) { return type == ArgType::OptionalString || type == ArgType::OptionalUInt; }

// The text of an unexpected failure. Bytes that are not UTF-8 are replaced
// when the answer is encoded.
std::string message_of(const std::exception& e) {
  std::string text = e.what();
  return text.empty() ? std::string("internal error") : text;
}

}  // namespace

// An undeclared key throws logic_error here, and a type mismatch in the getters below throws
// bad_variant_access from std::get. run_handler rejects both with their text.
const Args::Value& Args::at(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) throw std::logic_error("argument " + key + " was not declared");
  return it->second;
}

const std::string& Args::str(const std::string& key) const { return std::get<std::string>(at(key)); }

// Monostate, set for a missing or null argument, reads as nullopt.
std::optional<std::string> Args::optional_str(const std::string& key) const {
  const auto& value = at(key);
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  return std::get<std::string>(value);
}

bool Args::boolean(const std::string& key) const { return std::get<bool>(at(key)); }

std::optional<std::uint64_t> Args::optional_uint(const std::string& key) const {
  const auto& value = at(key);
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  return std::get<std::uint64_t>(value);
}

const std::vector<std::string>& Args::strings(const std::string& key) const {
  return std::get<std::vector<std::string>>(at(key));
}

const std::vector<SessionTab>& Args::session_tabs(const std::string& key) const {
  return std::get<std::vector<SessionTab>>(at(key));
}

// The code is left empty; error_value substitutes the contract's default code for coded commands.
void fail(std::string message) { throw CommandError{std::move(message), {}}; }

void fail(std::string code, std::string message) { throw CommandError{std::move(message), std::move(code)}; }

Json error_value(ErrorShape shape, const std::string& code, const std::string& message) {
  // The Message shape drops any code the failure named.
  if (shape == ErrorShape::Message) return Json(message);
  return Json{{"code", code.empty() ? std::string(contract::errors::kDefaultCode) : code}, {"message", message}};
}

Reply::Reply(std::string command, Sink sink) : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->sink = std::move(sink);
}

// Runs when the last Reply copy is released. The exchange makes this rejection lose to any earlier
// answer, and sink exceptions are swallowed because this is a destructor.
Reply::State::~State() {
  if (!answered.exchange(true) && sink) {
    try {
      sink(false, Json("command " + command + " ended without an answer"));
    } catch (...) {
    }
  }
}

void Reply::answer(bool ok, const Json& value) const {
  // exchange lets exactly one answer through even when copies answer from different threads; if
  // the sink throws, the call still counts as answered.
  if (state_->answered.exchange(true)) return;
  try {
    state_->sink(ok, value);
  } catch (...) {
  }
}

void Dispatcher::add(Command command) {
  // Only same-length names are compared; a replaced command keeps its place in its group.
  auto& group = by_length_[command.name.size()];
  for (auto& existing : group) {
    if (existing.name == command.name) {
      existing = std::move(command);
      return;
    }
  }
  group.push_back(std::move(command));
}

const Command* Dispatcher::find(std::string_view name) const {
  auto group = by_length_.find(name.size());
  if (group == by_length_.end()) return nullptr;
  for (const auto& command : group->second) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The result is ordered by name length, then by order of first addition within each length.
std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> names;
  for (const auto& [length, group] : by_length_)
    for (const auto& command : group) names.push_back(command.name);
  return names;
}

// Keys are checked in declared order, and the first failure is returned. Undeclared keys in `args`
// are ignored. When `args` is not an object, every key counts as missing, so only commands whose
// keys are all optional accept it.
std::variant<Args, std::string> convert_args(const Command& command, const Json& args) {
  Args converted;
  for (const auto& declared : command.args) {
    const Json* member = nullptr;
    if (args.is_object()) {
      auto it = args.find(declared.key);
      if (it != args.end()) member = &*it;
    }
    if (member == nullptr) {
      if (is_optional(declared.type)) {
        converted.set(declared.key, std::monostate{});
        continue;
      }
      return "command " + command.name + " missing required key " + declared.key;
    }
    try {
      converted.set(declared.key, convert(*member, declared.type));
    } catch (const ConversionError& e) {
      return "invalid args `" + declared.key + "` for command `" + command.name + "`: " + e.reason;
    }
  }
  return converted;
}

namespace {

// The context is a per-run copy, so a handler may change its own copy without affecting other
// calls.
void run_handler(const Command& command, const Args& args, CommandContext context, const Reply& reply) {
  try {
    reply.resolve(command.handler(args, context));
  } catch (const CommandError& e) {
    reply.reject(error_value(command.errors, e.code, e.message));
  } catch (const std::exception& e) {
    reply.reject(error_value(command.errors, {}, message_of(e)));
  } catch (...) {
    reply.reject(error_value(command.errors, {}, "command " + command.name + " failed"));
  }
}

}  // namespace

void Dispatcher::dispatch(std::string_view name, const Json& args, const CommandContext& context,
                          Reply reply) const {
  try {
    const Command* command = find(name);
    if (command == nullptr) {
      // Lookup and conversion failures are plain strings, whatever ErrorShape the command
      // declares.
      reply.reject(Json("Command " + std::string(name) + " not found"));
      return;
    }
    auto converted = convert_args(*command, args);
    if (auto* error = std::get_if<std::string>(&converted)) {
      reply.reject(Json(*error));
      return;
    }
    Args values = std::get<Args>(std::move(converted));
    if (command->execution == Execution::EventLoop) {
      run_handler(*command, values, context, reply);
      return;
    }
    // Commands live as long as the dispatcher, which lives as long as the
    // program, so the task may keep a pointer to it.
    std::string key;
    // Only a command whose first declared argument is a String named "path" gets a key; otherwise
    // the key stays empty and the call has no per-file ordering.
    if (!command->args.empty() && command->args.front().key == "path" &&
        command->args.front().type == ArgType::String)
      key = values.str("path");
    // The task owns copies of the values, the context and the reply; if the task is dropped
    // without running, the reply's State rejects the call.
    auto task = [command, values = std::move(values), context, reply]() {
      run_handler(*command, values, context, reply);
    };
    if (executor_) {
      executor_(command->execution, std::move(key), std::move(task));
    } else if (command->execution == Execution::Database) {
      task();
    } else {
      std::thread(std::move(task)).detach();
    }
  } catch (const std::exception& e) {
    reply.reject(Json(message_of(e)));
  } catch (...) {
    reply.reject(Json("command failed"));
  }
}

}  // namespace paperlark
