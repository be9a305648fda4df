#pragma once

#include <optional>

#include "cli/options.h"

namespace norvel {

// The unattended front end: the same installation run without a window, driven by the
// command-line arguments; with no command it starts the window program. Returns the process's
// exit status.
int runCommandLine(int argc, char** argv);

// The window's options when the arguments ask for the window (none, or only --package DIR);
// nothing when they are a command or cannot be read (runCommandLine reports those).
std::optional<CliOptions> windowOptions(int argc, char** argv);

}  // namespace norvel
