// The table of the unattended commands against the command line that names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/options.h"

using namespace norvel;

namespace {

// Each command the parser gives is found in the table under the word that named it, and what
// needs no table row (the window, the help, the version) has none.
TEST(CommandTableTest, EveryParsedCommandHasItsRowUnderItsOwnWord) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"install", "--kind", "client"}, {"uninstall"}, {"status"}};
  for (const std::vector<std::string>& arguments : commandLines) {
    SCOPED_TRACE(arguments.front());
    const CommandEntry* entry = findCommand(parseCommandLine(arguments).command);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->word, arguments.front());
  }
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"--help"}, {"--version"}}) {
    EXPECT_EQ(findCommand(parseCommandLine(arguments).command), nullptr);
  }
}

}  // namespace
