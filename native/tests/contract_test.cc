// The host against the shared contract: the commands it registers are the
// ones declared, and it classifies the shared file names as declared.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "commands/dispatcher.h"
#include "contract/host_contract.h"
#include "document_format.h"

namespace paperlark {
namespace {

Json read_contract_file(const std::string& name) {
  std::ifstream in(std::string(PAPERLARK_CONTRACT_DIR) + "/" + name);
  EXPECT_TRUE(in.good()) << name;
  return Json::parse(in);
}

TEST(Contract, RegisteredCommandsAreTheDeclaredOnes) {
  Dispatcher dispatcher;
  register_all_commands(dispatcher);
  std::vector<std::string> names = dispatcher.names();
  std::set<std::string> registered(names.begin(), names.end());

  std::set<std::string> declared;
  for (const Command& spec : contract::command_specs()) {
    declared.insert(spec.name);
    const Command* command = dispatcher.find(spec.name);
    ASSERT_NE(command, nullptr) << spec.name << " is declared but not registered";
    ASSERT_EQ(command->args.size(), spec.args.size()) << spec.name;
    for (std::size_t i = 0; i < spec.args.size(); ++i) {
      EXPECT_EQ(command->args[i].key, spec.args[i].key) << spec.name;
      EXPECT_EQ(command->args[i].type, spec.args[i].type) << spec.name << " " << spec.args[i].key;
    }
    EXPECT_EQ(command->execution, spec.execution) << spec.name;
    EXPECT_EQ(command->errors, spec.errors) << spec.name;
    EXPECT_TRUE(command->handler) << spec.name;
  }
  EXPECT_EQ(registered, declared);

  // The generated specifications are the JSON's, in its order.
  Json json = read_contract_file("host-contract.json");
  std::vector<std::string> in_json;
  for (const auto& command : json["commands"]) in_json.push_back(command["name"].get<std::string>());
  EXPECT_EQ(in_json, std::vector<std::string>(contract::kCommandNames.begin(), contract::kCommandNames.end()));
}

TEST(Contract, SharedFileNamesClassifyAsDeclared) {
  Json cases = read_contract_file("format-cases.json")["cases"];
  ASSERT_GE(cases.size(), 10u);
  for (const auto& c : cases) {
    const std::string name = c["name"].get<std::string>();
    EXPECT_EQ(document_format(name), c["format"].get<std::string>()) << name;
    std::optional<std::string> extension;
    if (!c["extension"].is_null()) extension = c["extension"].get<std::string>();
    EXPECT_EQ(file_extension(name), extension) << name;
    if (c.contains("mime")) {
      EXPECT_EQ(media_type(name), c["mime"].get<std::string>()) << name;
    }
  }
}

}  // namespace
}  // namespace paperlark
