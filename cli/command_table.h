#pragma once

#include "cli/command_context.h"

namespace norvel {

// A command's body: carries the command out and gives the exit status.
using CommandBody = int (*)(const CliOptions& options, CommandContext& context);

// One command of the unattended front end: its word, its body, and what the front end readies
// before the body runs.
struct CommandEntry {
  CliCommand command;
  const char* word;  // as typed, and as the JSON report names it
  CommandBody body;
  bool readsPassword;  // the administrator password is read before anything else
  bool takesLock;      // runs under the window's single-instance lock, ended by stop signals
  bool showsProgress;  // a progress line on a terminal (or with --progress)
};

// The entry of the command; nothing for what is no command of the table (the window, --help,
// --version).
const CommandEntry* findCommand(CliCommand command);

}  // namespace norvel
