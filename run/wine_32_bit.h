#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run/wine_lookup.h"

namespace norvel {

// Why this machine, the Wine found (lookup.wine, which must be there) or the prefix cannot run the
// Windows programs: 32-bit ones on a kernel that runs no 32-bit programs, without Wine's 32-bit
// side, or in a 64-bit prefix made without it. Names the 32-bit ones and what to install or change;
// empty when nothing stands against them.
std::string why32BitProgramsCannotRun(const WineLookup& lookup, const std::filesystem::path& prefix,
                                      const std::vector<std::filesystem::path>& windowsPrograms);

// Why the Wine found (lookup.wine, which must be there) cannot start at all: WINEARCH=win32 asks
// for the 32-bit side it lacks, or its 32-bit side is there on a kernel that refuses it. Empty
// when nothing stands against it.
std::string whyWineCannotStart(const WineLookup& lookup);

}  // namespace norvel
