#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "cli/unattended.h"

namespace norvel {

// The administrator password from the source the options name (standard input, typed at a
// terminal without echo, or the first line of a file); nothing when none is named. Throws
// UsageError when the source cannot be read or is not UTF-8 text.
std::optional<std::string> readPassword(const CliOptions& options,
                                        const CliEnvironment& environment,
                                        const CliConsole& console);

}  // namespace norvel
