#pragma once

#include "cli/command_context.h"

namespace norvel {

// Refuses --no-backup and --dir without --files. Throws UsageError.
void checkUninstallOptions(const CliOptions& options);

// `uninstall`: removes the client's start entries; with --files the installation too, after a
// question and a backup of its databases. Gives the exit status.
int runUninstallCommand(const CliOptions& options, CommandContext& context);

}  // namespace norvel
