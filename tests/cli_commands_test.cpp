// The table of the unattended commands against the command line that names them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/completion_script.h"
#include "cli/options.h"
#include "program_start.h"
#include "temp_folder.h"

using namespace norvel;
using namespace norvel::test;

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

// --help (or -h) anywhere asks for the help, after any command's word as before none.
TEST(CommandTableTest, HelpAfterAnyCommandIsTheHelp) {
  for (const CommandEntry& entry : commandTable()) {
    for (const char* help : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(entry.word) + " " + help);
      EXPECT_EQ(parseCommandLine({entry.word, help}).command, kHelpWord);
      EXPECT_EQ(parseCommandLine({entry.word, "--bogus", help}).command, kHelpWord);
    }
  }
}

// What the generated completion offers for the words typed so far (the last one being
// completed), as bash itself gives it.
std::set<std::string> offered(const std::vector<std::string>& typed) {
  TempFolder temp;
  writeFile(temp.path() / "completion.bash", completionScript());
  const char* asker =
      "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _norvel_setup; "
      "printf '%s\\n' \"${COMPREPLY[@]}\"";
  ProgramStart start{.arguments = {"/bin/bash", "-c", asker, "bash",
                                   (temp.path() / "completion.bash").string(), "norvel-setup"},
                     .environment = {"PATH=/usr/bin:/bin"},
                     .output = temp.path() / "offered",
                     .folder = temp.path(),
                     .timeLimitSeconds = 30};
  start.arguments.insert(start.arguments.end(), typed.begin(), typed.end());
  int status = 0;
  ::waitpid(startProgram(start), &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::set<std::string> words;
  std::istringstream lines(readFile(temp.path() / "offered"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) words.insert(line);
  }
  return words;
}

// Whether the parser takes the option after the command's word (a value given where it needs
// one): any refusal but "unknown option" for this option means it was taken and then judged.
bool accepts(const std::string& command, const std::string& option) {
  try {
    parseCommandLine({command, option, "x"});
  } catch (const UsageError& error) {
    return error.what() != "未知选项：" + option;
  }
  return true;
}

// Every "--word" the help names.
std::set<std::string> helpOptions() {
  std::set<std::string> options;
  const std::string help = helpText();
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

// The completion is made from the same table the parser reads: after each command's word it
// offers exactly the options that command takes, and before one the command words.
TEST(CommandTableTest, CompletionOffersExactlyTheOptionsEachCommandTakes) {
  std::set<std::string> words = {"--package", "--help", "--version"};
  for (const CommandEntry& entry : commandTable()) {
    words.insert(entry.word);
    if (entry.takesFolder) continue;
    SCOPED_TRACE(entry.word);
    const std::set<std::string> options = offered({entry.word, ""});
    EXPECT_FALSE(options.empty());
    for (const std::string& option : helpOptions()) {
      if (option == "--help" || option == "--version") continue;
      EXPECT_EQ(options.count(option) == 1, accepts(entry.word, option)) << option;
    }
  }
  EXPECT_EQ(offered({""}), words);
  EXPECT_EQ(offered({"install", "--kind", ""}), (std::set<std::string>{"client", "server"}));
  EXPECT_TRUE(offered({"install", "--org", ""}).empty());
}

}  // namespace
