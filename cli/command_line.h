#pragma once

namespace norvel {

// The unattended front end: the same installation run without a window, driven by the
// command-line arguments. Returns the process's exit status.
int runCommandLine(int argc, char** argv);

}  // namespace norvel
