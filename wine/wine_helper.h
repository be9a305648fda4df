#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "wine/windows_binary.h"

namespace norvel {

// The Windows helper that carries out the Wine steps of a run in one Wine process (see
// wine-helper/norvel-wine-helper.c): one file per machine, found beside the programs.
std::string wineHelperName(PeMachine machine);

// The first folder of the list holding the x86-64 helper; empty when none does.
std::filesystem::path findWineHelpers(const std::vector<std::filesystem::path>& folders);

// Where the helpers are looked for: beside the running program, in its runtime/ folder (the
// medium's), in /usr/lib/norvel-setup (the Debian package's).
std::vector<std::filesystem::path> wineHelperPlaces(const std::filesystem::path& programFolder);

// One step as the helper is asked for it: its verb and operands, one line with tabs between.
std::string wineHelperRequest(const std::vector<std::string>& fields);

// The helper's answer to a step: the status regsvr32 or reg would have ended with, and the
// Windows error code (or the entry point's result) behind it, as the helper wrote it.
struct WineHelperAnswer {
  int status = 0;
  std::string code;
};
// Reads "<verb>\t<status>\t<code>" for the verb asked; nothing for any other line.
std::optional<WineHelperAnswer> readWineHelperAnswer(const std::string& line,
                                                     const std::string& verb);

}  // namespace norvel
