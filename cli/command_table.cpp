#include "cli/command_table.h"

#include <iterator>

#include "cli/install_command.h"
#include "cli/status_command.h"
#include "cli/uninstall_command.h"

namespace norvel {
namespace {

constexpr CommandEntry kCommands[] = {
    {CliCommand::Install, "install", runInstallCommand, true, true, true},
    {CliCommand::Uninstall, "uninstall", runUninstallCommand, false, true, false},
    {CliCommand::Status, "status", runStatusCommand, false, false, false},
};

}  // namespace

const CommandEntry* findCommand(CliCommand command) {
  for (const CommandEntry& entry : kCommands)
    if (entry.command == command) return &entry;
  return nullptr;
}

}  // namespace norvel
