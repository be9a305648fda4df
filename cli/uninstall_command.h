#pragma once

#include "cli/command_context.h"

namespace norvel {

// `uninstall`: removes the client's start entries; with --files the installation too, after a
// question and a backup of its databases. Gives the exit status.
int runUninstallCommand(const CliOptions& options, CommandContext& context);

}  // namespace norvel
