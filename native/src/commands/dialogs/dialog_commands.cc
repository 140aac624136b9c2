#include "commands/dialogs/dialog_commands.h"

#include <cstdio>
#include <exception>

#include "app_state.h"
#include "commands/broker_commands.h"
#include "document_format.h"
#include "path_broker.h"

namespace paperlark {

namespace {

FileDialogs& dialogs_of(CommandContext& context) {
  if (context.dialogs == nullptr) fail("file dialogs are not available");
  return *context.dialogs;
}

}  // namespace

FileFilter open_dialog_filter() {
  FileFilter filter{"Documents", {"md", "mdx", "markdown"}};
  for (const auto& extension : text_extensions()) filter.extensions.push_back(extension);
  for (const char* extension : {"pdf", "html", "htm", "docx", "png", "jpg", "jpeg", "webp", "gif", "bmp", "svg",
                                "ico", "avif"})
    filter.extensions.push_back(extension);
  return filter;
}

FileFilter save_dialog_filter(const std::optional<std::string>& format) {
  if (format == "md" || format == "mdx") return {"Markdown", {"md", "mdx", "markdown"}};
  if (format == "html") return {"HTML", {"html", "htm"}};
  if (format == "docx") return {"Word", {"docx"}};
  if (format == "image") return {"Image", {"png", "jpg", "jpeg", "webp"}};
  return {"Text and code", text_extensions()};
}

void register_dialog_commands(Dispatcher& dispatcher) {
  dispatcher.add({"open_file_dialog", {},
                  [](const Args&, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    std::optional<std::string> chosen = dialogs_of(context).choose_file_to_open(open_dialog_filter());
                    if (!chosen) return nullptr;
                    return broker.grant_existing(*chosen);
                  },
                  Execution::Worker});

  dispatcher.add({"save_file_dialog",
                  {{"defaultName", ArgType::OptionalString}, {"format", ArgType::OptionalString}},
                  [](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    std::optional<std::string> chosen = dialogs_of(context).choose_file_to_save(
                        save_dialog_filter(args.optional_str("format")), args.optional_str("defaultName"));
                    if (!chosen) return nullptr;
                    return broker.grant_for_write(*chosen);
                  },
                  Execution::Worker});

  dispatcher.add({"initial_open_path", {}, [](const Args&, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    // Paths that cannot be granted (missing, a folder, empty)
                    // are skipped with a line on standard error; each path is
                    // tried once.
                    while (std::optional<std::string> path = context.state->pending.pop_front()) {
                      try {
                        return broker.grant_existing(*path);
                      } catch (const std::exception& e) {
                        std::fprintf(stderr, "Paperlark: cannot open \"%s\": %s\n", path->c_str(), e.what());
                      }
                    }
                    return nullptr;
                  }});
}

}  // namespace paperlark
