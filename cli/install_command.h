#pragma once

#include "cli/command_context.h"
#include "install/run.h"

namespace norvel {

// The exit status that tells a script how an installation run ended.
int exitStatusFor(RunResult result);

// Refuses install's options that do not agree: no --kind, two password sources, a client
// without autostart. Throws UsageError.
void checkInstallOptions(const CliOptions& options);

// `install`: the installation run without a window, its boxes filled from the defaults file and
// the options; gives the exit status.
int runInstallCommand(const CliOptions& options, CommandContext& context);

}  // namespace norvel
