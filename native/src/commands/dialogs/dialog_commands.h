// Files chosen outside the page: the open and save dialogs, and the paths
// the program was started with. Each grants what it returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/dialogs/file_dialogs.h"
#include "commands/dispatcher.h"
#include "core/startup.h"

namespace paperlark {

// "Documents": every extension the program opens (79 of them).
FileFilter open_dialog_filter();
// The one save filter for a document format (compared exactly): "md" and
// "mdx" Markdown, "html" HTML, "docx" Word, "image" Image, anything else
// (or none) "Text and code".
FileFilter save_dialog_filter(const std::optional<std::string>& format);

// Documents that could not be opened, as the page receives them; paths are
// display text.
Json unopened_json(const std::vector<UnopenedPath>& unopened);

void register_dialog_commands(Dispatcher& dispatcher);

}  // namespace paperlark
