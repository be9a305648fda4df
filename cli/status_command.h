#pragma once

#include "cli/command_context.h"

namespace norvel {

// `status`: what is installed where, and whether it is whole; gives the exit status.
int runStatusCommand(const CliOptions& options, CommandContext& context);

}  // namespace norvel
