#pragma once

#include <span>
#include <string>

namespace norvel {

struct CliOptions;
struct CommandContext;
struct CommandReport;

// What follows an option on the command line, and how a shell completes it.
enum class OptionValue {
  None,     // a switch
  Folder,   // a folder's path
  File,     // a file's path
  Kind,     // client or server
  Text,     // any text
  Refused,  // never accepted: the option and any "=value" are refused with their own reason
};

// One option of the command line: its name, what follows it, and how it fills the options.
struct OptionRow {
  const char* name;
  OptionValue value;
  // Stores the value (empty for a switch); throws UsageError when it cannot be taken.
  void (*fill)(CliOptions& options, const std::string& value);
};

// A command's body: carries the command out and gives the exit status.
using CommandBody = int (*)(const CliOptions& options, CommandContext& context);
// What the options of a command must agree on once all are read; throws UsageError.
using CrossCheck = void (*)(const CliOptions& options);
// The command's --json result from its report, with a line end.
using ResultJson = std::string (*)(const CommandReport& report);

// One command of the unattended front end: how it is typed and described, and what the front end
// readies before its body runs. The parser, the help and the shell completion all read it.
struct CommandEntry {
  const char* word;     // as typed, and as the JSON result names it
  const char* usage;    // its usage lines after the program's name, each ending in a line end
  const char* summary;  // its line in the help's list of commands
  std::string (*help)() = nullptr;  // its block of the help: its options and what it tells
  std::span<const OptionRow* const> options;
  bool takesSettings = false;  // the settings' options of the table of settings as well
  bool takesFolder = false;    // one FOLDER among its options (what does not start with "-")
  CrossCheck check = nullptr;  // nothing when the options need no agreement
  CommandBody body;
  // Nothing: --json writes no result, and the messages stay on standard output.
  ResultJson json = nullptr;
  bool readsPassword = false;  // the administrator password is read before anything else
  bool takesLock = false;  // runs under the window's single-instance lock, ended by stop signals
  bool showsProgress = false;  // a progress line on a terminal (or with --progress)
};

// Every command, in the order the help lists them.
std::span<const CommandEntry> commandTable();

// The entry of the command typed as word; nothing for what is no command of the table (the
// window, --help, --version).
const CommandEntry* findCommand(const std::string& word);

}  // namespace norvel
