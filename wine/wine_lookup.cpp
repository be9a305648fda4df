#include "wine/wine_lookup.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/program_folder.h"
#include "platform/program_run.h"
#include "wine/wine_helper.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr char kDefaultWine[] = "wine";
constexpr char kServerName[] = "wineserver";
constexpr char kNoWineOnPath[] = "no Wine: `wine` is not on PATH";
constexpr char kNoWineNamed[] = "no Wine: WINE names no executable file: ";
constexpr char kTimeoutUnusable[] =
    "NORVEL_WINE_TIMEOUT is not a number of seconds from 1 to 3600 ("
    "the defaults apply): ";
constexpr int kLongestTimeout = 3600;

fs::path resolved(const fs::path& file) {
  std::error_code error;
  fs::path real = fs::canonical(file, error);
  return error ? file : real;
}

// The folders of the installation the program belongs to, nearest first: the one of the path
// given and, through links and alternatives, the one of the file it leads to.
std::vector<fs::path> installationTops(const fs::path& program) {
  std::vector<fs::path> tops{program.parent_path().parent_path()};
  const fs::path real = resolved(program).parent_path().parent_path();
  if (real != tops.front()) tops.push_back(real);
  return tops;
}

// Wine's library folders below an installation's top, as distributions and Wine's own
// installation lay them out.
constexpr const char* kLibraryFolders[] = {"lib/wine", "lib/x86_64-linux-gnu/wine", "lib64/wine"};

fs::path findServer(const fs::path& program, const char* serverVariable, const char* pathVariable) {
  if (serverVariable != nullptr && *serverVariable != '\0') {
    if (auto named = findProgram(serverVariable, pathVariable)) return *named;
  }
  for (const fs::path& folder : {program.parent_path(), resolved(program).parent_path()}) {
    if (auto beside = findProgram((folder / kServerName).string(), nullptr)) return *beside;
  }
  for (const fs::path& top : installationTops(program))
    for (const char* library : kLibraryFolders)
      if (auto inside = findProgram((top / library / kServerName).string(), nullptr))
        return *inside;
  return {};
}

// A WoW64 build has the 32-bit Windows side (its ntdll among many) in the library folder whose
// 64-bit Unix side runs it, and no 32-bit Unix side there. A Wine built the old way keeps its
// 32-bit side apart (Debian: the wine32 package, in the i386 library folder), and may carry a few
// 32-bit Windows files beside the 64-bit side, but never the 32-bit ntdll.
Wine32BitSide thirtyTwoBitSide(const fs::path& program) {
  std::error_code error;
  const std::vector<fs::path> tops = installationTops(program);
  for (const fs::path& top : tops)
    for (const char* library : kLibraryFolders)
      if (fs::exists(top / library / "x86_64-unix/ntdll.so", error) &&
          fs::exists(top / library / "i386-windows/ntdll.dll", error) &&
          !fs::exists(top / library / "i386-unix", error))
        return Wine32BitSide::WoW64;
  for (const fs::path& top : tops)
    for (const char* place : {"lib/wine/i386-unix", "lib32/wine/i386-unix",
                              "lib/i386-linux-gnu/wine/i386-unix", "lib/wine/wine"})
      if (fs::exists(top / place, error)) return Wine32BitSide::Unix;
  return Wine32BitSide::None;
}

}  // namespace

WineTimeLimits wineTimeLimits(const char* timeoutVariable) {
  WineTimeLimits limits;
  if (timeoutVariable == nullptr || *timeoutVariable == '\0') return limits;
  int seconds = 0;
  const char* end = timeoutVariable + std::strlen(timeoutVariable);
  auto [stop, error] = std::from_chars(timeoutVariable, end, seconds);
  if (error != std::errc() || stop != end || seconds < 1 || seconds > kLongestTimeout) {
    limits.note = kTimeoutUnusable + std::string(timeoutVariable);
    return limits;
  }
  limits.call = std::chrono::seconds(seconds);
  if (limits.call > limits.boot) limits.boot = limits.call;
  return limits;
}

WineLookup findWine(const char* wineVariable, const char* pathVariable,
                    const char* serverVariable) {
  const bool named = wineVariable != nullptr && *wineVariable != '\0';
  const std::string name = named ? wineVariable : kDefaultWine;
  WineLookup lookup;
  if (name == kNoWineValue) {
    lookup.note = kWineLeftOut;
    lookup.leftOut = true;
    return lookup;
  }
  const std::optional<fs::path> program = findProgram(name, pathVariable);
  if (!program) {
    lookup.note = named ? kNoWineNamed + name : kNoWineOnPath;
    return lookup;
  }
  lookup.wine = WineProgram{*program, findServer(*program, serverVariable, pathVariable),
                            thirtyTwoBitSide(*program)};
  return lookup;
}

WineLookup findWine() {
  WineLookup lookup = findWine(std::getenv("WINE"), std::getenv("PATH"), std::getenv("WINESERVER"));
  lookup.limits = wineTimeLimits(std::getenv("NORVEL_WINE_TIMEOUT"));
  const char* architecture = std::getenv("WINEARCH");
  if (architecture != nullptr) lookup.architecture = architecture;
  lookup.helperFolder = findWineHelpers(wineHelperPlaces(programFolder()));
  return lookup;
}

}  // namespace norvel
