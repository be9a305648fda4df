#pragma once

#include "cli/command_context.h"
#include "install/run.h"

namespace norvel {

// The exit status that tells a script how an installation run ended.
int exitStatusFor(RunResult result);

// `install`: the installation run without a window, its boxes filled from the defaults file and
// the options; gives the exit status.
int runInstallCommand(const CliOptions& options, CommandContext& context);

}  // namespace norvel
