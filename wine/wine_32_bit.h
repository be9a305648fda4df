#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "wine/wine_lookup.h"

namespace norvel {

// Why this machine, the Wine found (lookup.wine, which must be there) or the prefix cannot run the
// Windows programs, asked of what that Wine has: a WoW64 build runs the 32-bit ones itself, in a
// 64-bit prefix with its 32-bit folder (never in a 32-bit prefix); a Wine with a 32-bit Unix side
// needs a kernel that runs 32-bit programs and a prefix made with 32-bit support; a Wine with
// neither runs none. Names the 32-bit ones and what to install or change; empty when nothing
// stands against them.
std::string why32BitProgramsCannotRun(const WineLookup& lookup, const std::filesystem::path& prefix,
                                      const std::vector<std::filesystem::path>& windowsPrograms);

// Why the Wine found (lookup.wine, which must be there) cannot start at all: WINEARCH=win32 asks
// for a 32-bit prefix, which a WoW64 build refuses and a 64-bit-only one cannot make, or its
// 32-bit Unix side is there on a kernel that refuses it. Empty when nothing stands against it.
std::string whyWineCannotStart(const WineLookup& lookup);

}  // namespace norvel
