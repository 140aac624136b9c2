/*
 * Exercises Dispatcher directly: argument conversion, the platform-style rejection texts, how
 * handler exceptions turn into answers, worker commands that do not hold up other calls, Reply's
 * answer-once rule, and a randomized sweep. A small echo dispatcher registers one command that
 * covers every argument type, plus handlers that fail in each supported way. call() sends a single
 * dispatch and returns what its Reply delivered, counting deliveries so a test can demand exactly
 * one.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>

#include "core/app_state.h"

namespace paperlark {
namespace {

// count records how many times the Reply callback ran, so a missing or duplicate answer shows up
// as something other than 1.
struct Answer {
  int count = 0;
  bool ok = false;
  Json value;
};

// Dispatches one call and returns its (synchronous) answer.
Answer call(const Dispatcher& d, const std::string& name, const Json& args, CommandContext context = {}) {
  // The answer is read as soon as dispatch returns, so this reports only commands that answer
  // before then; the shared pointer keeps the callback's target valid if the Reply lives longer.
  auto answer = std::make_shared<Answer>();
  d.dispatch(name, args, context, Reply(name, [answer](bool ok, const Json& value) {
               ++answer->count;
               answer->ok = ok;
               answer->value = value;
             }));
  return *answer;
}

// The echo command declares one argument of each ArgType and returns them all converted. The
// fail_* commands cover a plain fail, a coded fail, std exceptions on plain and coded commands,
// and a throw that is not an exception.
Dispatcher echo_dispatcher() {
  Dispatcher d;
  d.add({"echo",
         {{"text", ArgType::String},
          {"note", ArgType::OptionalString},
          {"flag", ArgType::Boolean},
          {"limit", ArgType::OptionalUInt},
          {"paths", ArgType::StringList},
          {"tabs", ArgType::SessionTabs}},
         [](const Args& a, CommandContext&) -> Json {
           // Session tabs come back as [path, active] pairs, matching the JSON shape they arrived
           // in.
           Json tabs = Json::array();
           for (const auto& [path, active] : a.session_tabs("tabs")) tabs.push_back({path, active});
           // An optional argument that is absent is returned as JSON null.
           return {{"text", a.str("text")},
                   {"note", a.optional_str("note") ? Json(*a.optional_str("note")) : Json()},
                   {"flag", a.boolean("flag")},
                   {"limit", a.optional_uint("limit") ? Json(*a.optional_uint("limit")) : Json()},
                   {"paths", a.strings("paths")},
                   {"tabs", tabs}};
         }});
  // fail with only a message on a plain command answers with just that string.
  d.add({"fail_plain", {}, [](const Args&, CommandContext&) -> Json { fail("nope"); }});
  d.add({"fail_object", {}, [](const Args&, CommandContext&) -> Json { fail("io", "disk gone"); },
         Execution::EventLoop, ErrorShape::Coded});
  // A std::exception thrown on a plain command is answered with its what() text.
  d.add({"fail_std", {}, [](const Args&, CommandContext&) -> Json { throw std::runtime_error("lock poisoned"); }});
  d.add({"fail_coded_std", {}, [](const Args&, CommandContext&) -> Json { throw std::runtime_error("no memory"); },
         Execution::EventLoop, ErrorShape::Coded});
  // Throwing an int rather than an exception is still answered, with a generic "command fail_odd
  // failed" message.
  d.add({"fail_odd", {}, [](const Args&, CommandContext&) -> Json { throw 42; }});
  return d;
}

// The smallest argument set echo accepts; note and limit are optional and left out.
const Json kValidArgs = {{"text", "t"}, {"flag", true}, {"paths", {"a", "b"}}, {"tabs", Json::array({Json::array({"x.md", true})})}};

TEST(Dispatcher, ConvertsArgumentsAndEncodesResults) {
  auto d = echo_dispatcher();
  auto a = call(d, "echo", kValidArgs);
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(a.value, Json::parse(R"({"text":"t","note":null,"flag":true,"limit":null,"paths":["a","b"],
                                     "tabs":[["x.md",true]]})"));

  // Null and absent optional arguments mean the same.
  Json with_nulls = kValidArgs;
  // Explicit nulls for the optional arguments must give the same result as leaving them out.
  with_nulls["note"] = nullptr;
  with_nulls["limit"] = nullptr;
  EXPECT_EQ(call(d, "echo", with_nulls).value, a.value);

  Json given = kValidArgs;
  given["note"] = "n";
  given["limit"] = 50;
  // Keys the command does not declare are ignored rather than rejected.
  given["extra"] = "ignored";
  auto b = call(d, "echo", given);
  EXPECT_EQ(b.value["note"], "n");
  EXPECT_EQ(b.value["limit"], 50);
}

// Command names must match exactly, so case and trailing spaces matter. Arguments that are null or
// an array count as missing every key. Type errors name the argument and describe the value that
// was given.
TEST(Dispatcher, RejectsWithPlatformTexts) {
  auto d = echo_dispatcher();
  auto with = [](const char* key, Json value) {
    Json args = kValidArgs;
    args[key] = std::move(value);
    return args;
  };
  Json missing_text = kValidArgs;
  missing_text.erase("text");
  const std::vector<std::tuple<std::string, Json, std::string>> cases = {
      {"Echo", kValidArgs, "Command Echo not found"},
      {"echo ", kValidArgs, "Command echo  not found"},
      {"", kValidArgs, "Command  not found"},
      {"echo", missing_text, "command echo missing required key text"},
      {"echo", Json(), "command echo missing required key text"},
      {"echo", Json::array({1, 2}), "command echo missing required key text"},
      {"echo", with("text", 5), "invalid args `text` for command `echo`: invalid type: integer `5`, expected a string"},
      {"echo", with("text", nullptr), "invalid args `text` for command `echo`: invalid type: null, expected a string"},
      {"echo", with("note", false),
       "invalid args `note` for command `echo`: invalid type: boolean `false`, expected a string"},
      {"echo", with("flag", "true"),
       "invalid args `flag` for command `echo`: invalid type: string \"true\", expected a boolean"},
      {"echo", with("limit", -1),
       "invalid args `limit` for command `echo`: invalid value: integer `-1`, expected a non-negative integer"},
      {"echo", with("limit", 2.5),
       "invalid args `limit` for command `echo`: invalid type: floating point `2.5`, expected a non-negative "
       "integer"},
      {"echo", with("paths", {"a", 1}),
       "invalid args `paths` for command `echo`: invalid type: integer `1`, expected a string"},
      {"echo", with("paths", Json::object()),
       "invalid args `paths` for command `echo`: invalid type: map, expected a sequence of strings"},
      {"echo", with("tabs", Json::array({Json::array({"a"})})),
       "invalid args `tabs` for command `echo`: invalid length 1, expected a tuple of size 2"},
      {"echo", with("tabs", Json::array({Json::array({"a", 1})})),
       "invalid args `tabs` for command `echo`: invalid type: integer `1`, expected a boolean"},
  };
  // Every rejection must arrive as exactly one failed answer carrying the exact text.
  for (const auto& [name, args, text] : cases) {
    auto a = call(d, name, args);
    EXPECT_EQ(a.count, 1);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, Json(text)) << name << " " << args;
  }
}

// Each way a handler can fail turns into one failed answer. Plain commands answer with a string
// and coded commands with a code and message object.
TEST(Dispatcher, HandlerFailuresBecomeAnswers) {
  auto d = echo_dispatcher();
  const std::vector<std::pair<std::string, Json>> cases = {
      {"fail_plain", "nope"},
      {"fail_object", {{"code", "io"}, {"message", "disk gone"}}},
      {"fail_std", "lock poisoned"},
      {"fail_odd", "command fail_odd failed"},
      // A coded command's failure that names no kind gets the default one.
      {"fail_coded_std", {{"code", "other"}, {"message", "no memory"}}},
  };
  for (const auto& [name, error] : cases) {
    auto a = call(d, name, Json::object());
    EXPECT_EQ(a.count, 1);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, error);
  }
}

// The worker handler blocks until it is released. If worker commands ran on the calling thread,
// dispatch would never return and the quick call would never be reached.
TEST(Dispatcher, WorkerCommandsDoNotBlockOtherCalls) {
  Dispatcher d;
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  d.add({"wait_for_user", {}, [&](const Args&, CommandContext&) -> Json {
           std::unique_lock lock(mu);
           cv.wait(lock, [&] { return release; });
           return "chosen";
         }, Execution::Worker});
  d.add({"quick", {}, [](const Args&, CommandContext&) -> Json { return 1; }});

  // A promise is used because the worker's answer arrives on another thread.
  std::promise<Json> worker_answer;
  d.dispatch("wait_for_user", Json::object(), {},
             Reply("wait_for_user", [&](bool, const Json& v) { worker_answer.set_value(v); }));
  // While the worker waits, an ordinary call is answered at once.
  EXPECT_EQ(call(d, "quick", Json::object()).value, 1);
  {
    // release is set under the mutex so the waiting predicate sees it; the notify follows once the
    // lock is dropped.
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  EXPECT_EQ(worker_answer.get_future().get(), "chosen");
}

// Copies of a Reply share one answered state: the copy's resolve delivers the answer and the
// original's later reject is ignored.
TEST(Dispatcher, ReplyAnswersOnce) {
  int answers = 0;
  Json last;
  {
    Reply reply("x", [&](bool, const Json& v) {
      ++answers;
      last = v;
    });
    Reply copy = reply;
    copy.resolve(1);
    reply.reject("late");
  }
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(last, 1);

  // A call dropped without an answer is still answered.
  { Reply dropped("lost", [&](bool ok, const Json& v) { ++answers, last = ok ? Json() : v; }); }
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(last, "command lost ended without an answer");
}

// The AppState has no database, which this command evidently does not need. The test checks its
// null answer and the missing-key and wrong-type texts for its boolean argument.
TEST(Dispatcher, SetWindowCollapsedAnswersNullAndChecksItsArgument) {
  Dispatcher d;
  register_all_commands(d);
  AppState state(nullptr, {});
  CommandContext context;
  context.state = &state;
  EXPECT_EQ(call(d, "set_window_collapsed", {{"collapsed", true}}, context).value, nullptr);
  EXPECT_EQ(call(d, "set_window_collapsed", Json::object(), context).value,
            "command set_window_collapsed missing required key collapsed");
  EXPECT_EQ(call(d, "set_window_collapsed", {{"collapsed", "yes"}}, context).value,
            "invalid args `collapsed` for command `set_window_collapsed`: invalid type: string \"yes\", expected a "
            "boolean");
}

// Random, malformed and oversized inputs: every call gets exactly one answer.
TEST(Dispatcher, EveryInputIsAnswered) {
  Dispatcher d = echo_dispatcher();
  register_all_commands(d);
  // The dialog commands run on workers: answer them here, before `state`
  // goes away.
  d.set_executor([](Execution, std::string, std::function<void()> task) { task(); });
  AppState state(nullptr, {});
  CommandContext context;
  context.state = &state;
  std::vector<std::string> names = d.names();
  names.push_back("missing_command");
  // A fixed seed makes each failing input reproducible.
  std::mt19937 rng(1234);

  std::function<Json(int)> random_json = [&](int depth) -> Json {
    // Beyond depth 3 only the six scalar kinds can be chosen, which bounds the recursion.
    switch (rng() % (depth > 3 ? 6 : 8)) {
      case 0: return nullptr;
      case 1: return rng() % 2 == 0;
      // mt19937 yields values in [0, 2^32-1], so subtracting 2^31 gives signed values in [-2^31,
      // 2^31-1], negatives included.
      case 2: return static_cast<std::int64_t>(rng()) - (1LL << 31);
      case 3: return static_cast<double>(rng()) / 7.0;
      case 4: return std::string(rng() % 40, static_cast<char>('a' + rng() % 26));
      // The explicit length of 7 keeps the embedded NUL and the bytes that are not valid UTF-8 in
      // the string.
      case 5: return std::string("\xff\xfe\x00 odd", 7);
      case 6: {
        Json array = Json::array();
        for (unsigned i = rng() % 4; i > 0; --i) array.push_back(random_json(depth + 1));
        return array;
      }
      default: {
        Json object = Json::object();
        // Keys are drawn from argument names that real commands read, so random objects often
        // reach real conversions.
        const char* keys[] = {"text", "note", "flag", "limit", "paths", "tabs", "collapsed", "path"};
        for (unsigned i = rng() % 5; i > 0; --i) object[keys[rng() % 8]] = random_json(depth + 1);
        return object;
      }
    }
  };

  // 3000 random calls, each to a registered name or to an unknown one, must each be answered
  // exactly once.
  for (int i = 0; i < 3000; ++i) {
    const std::string& name = names[rng() % names.size()];
    auto a = call(d, name, random_json(0), context);
    ASSERT_EQ(a.count, 1) << name;
  }

  // Deep nesting and a huge argument.
  Json deep = Json::array();
  // 5000 levels of nested arrays, passed where a string is expected, must still get one answer.
  for (int i = 0; i < 5000; ++i) deep = Json::array({deep});
  EXPECT_EQ(call(d, "echo", {{"text", deep}}, context).count, 1);
  Json big = kValidArgs;
  // 32 << 20 is 33,554,432 characters; an argument that size must still convert and succeed.
  big["text"] = std::string(32 << 20, 'x');
  EXPECT_TRUE(call(d, "echo", big, context).ok);
}

}  // namespace
}  // namespace paperlark
