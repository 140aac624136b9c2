// The host against the shared contract: the commands it registers are the
// ones declared, and it classifies the shared file names as declared.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "commands/dispatcher.h"
#include "contract/host_contract.h"
#include "core/files/document_format.h"

namespace paperlark {
namespace {

// Reads a file from the directory the build passes as PAPERLARK_CONTRACT_DIR; a file that cannot
// be opened is recorded as a test failure, but parsing still goes ahead on the stream.
Json read_contract_file(const std::string& name) {
  std::ifstream in(std::string(PAPERLARK_CONTRACT_DIR) + "/" + name);
  EXPECT_TRUE(in.good()) << name;
  return Json::parse(in);
}

// Checks both directions: each declared command must be registered with the same argument keys and
// types in the same order, the same execution place and error shape, and a handler. The set
// comparison then catches any registered command that no declaration names.
TEST(Contract, RegisteredCommandsAreTheDeclaredOnes) {
  Dispatcher dispatcher;
  register_all_commands(dispatcher);
  std::vector<std::string> names = dispatcher.names();
  std::set<std::string> registered(names.begin(), names.end());

  std::set<std::string> declared;
  for (const Command& expected : contract::declared_commands()) {
    declared.insert(expected.name);
    const Command* command = dispatcher.find(expected.name);
    ASSERT_NE(command, nullptr) << expected.name << " is declared but not registered";
    ASSERT_EQ(command->args.size(), expected.args.size()) << expected.name;
    for (std::size_t i = 0; i < expected.args.size(); ++i) {
      EXPECT_EQ(command->args[i].key, expected.args[i].key) << expected.name;
      EXPECT_EQ(command->args[i].type, expected.args[i].type) << expected.name << " " << expected.args[i].key;
    }
    EXPECT_EQ(command->execution, expected.execution) << expected.name;
    EXPECT_EQ(command->errors, expected.errors) << expected.name;
    EXPECT_TRUE(command->handler) << expected.name;
  }
  EXPECT_EQ(registered, declared);

  // The generated declarations are the JSON's, in its order.
  Json json = read_contract_file("host-contract.json");
  std::vector<std::string> in_json;
  for (const auto& command : json["commands"]) in_json.push_back(command["name"].get<std::string>());
  // Comparing vectors rather than sets means the generated name list must also keep the JSON's
  // order.
  EXPECT_EQ(in_json, std::vector<std::string>(contract::kCommandNames.begin(), contract::kCommandNames.end()));
}

// Each case gives a file name with its expected format and extension, plus an optional media type;
// requiring at least ten cases stops an empty or truncated cases file from passing with nothing
// checked.
TEST(Contract, SharedFileNamesClassifyAsDeclared) {
  Json cases = read_contract_file("format-cases.json")["cases"];
  ASSERT_GE(cases.size(), 10u);
  for (const auto& c : cases) {
    const std::string name = c["name"].get<std::string>();
    EXPECT_EQ(document_format(name), c["format"].get<std::string>()) << name;
    std::optional<std::string> extension;
    // A JSON null extension means the name is expected to have none, so the optional stays empty.
    if (!c["extension"].is_null()) extension = c["extension"].get<std::string>();
    EXPECT_EQ(file_extension(name), extension) << name;
    if (c.contains("mime")) {
      EXPECT_EQ(media_type(name), c["mime"].get<std::string>()) << name;
    }
  }
}

}  // namespace
}  // namespace paperlark
