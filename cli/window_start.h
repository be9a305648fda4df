#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/unattended.h"

namespace norvel {

// The window is its own program, so that the unattended mode loads no Qt, X11, GL, fontconfig or
// D-Bus library and starts on a bare server.
inline constexpr const char kWindowProgramName[] = "norvel-setup-window";

// Where the window program is looked for, in this order: beside the program, in the medium's
// runtime subfolder, and where the Debian package installs it (/usr/lib/norvel-setup beside
// /usr/bin).
std::vector<std::filesystem::path> windowProgramPlaces(const std::filesystem::path& programFolder);

// The first of those places that holds an executable window program.
std::optional<std::filesystem::path> findWindowProgram(const std::filesystem::path& programFolder);

// Replaces this process with the window program, handing it the package folder explicitly
// (--package <folder>) so that the window finds the package wherever it lives itself. The
// private font configuration beside the window program (fonts/fonts.conf, on the medium) is set
// for the window alone. Returns only when the window program cannot be started: 1, with the
// reason in Chinese on the console's error stream.
int startWindow(const std::optional<std::filesystem::path>& package,
                const CliEnvironment& environment, const CliConsole& console);

}  // namespace norvel
