/*
 * Locates the Wine program and its server, notes whether that installation has a 32-bit side, and
 * reads an optional per-call time limit. The findWine overload without arguments reads WINE, PATH,
 * WINESERVER, NORVEL_WINE_TIMEOUT and WINEARCH, and hands them to the overloads that take raw
 * strings. These do not throw: a problem is left as a note in the result, and wine stays empty
 * when no program was found.
 */
#include "run/wine_lookup.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/program_folder.h"
#include "platform/program_run.h"
#include "run/wine_helper.h"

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

// Follows links to the real file; on any error, such as a missing file, the path is kept as given.
fs::path resolved(const fs::path& file) {
  std::error_code error;
  fs::path real = fs::canonical(file, error);
  return error ? file : real;
}

// A non-empty WINESERVER is searched for like a program name. Otherwise wineserver is looked for
// beside wine: first in the folder where wine was found, then in the folder its links lead to. An
// empty path means none was found.
fs::path findServer(const fs::path& program, const char* serverVariable, const char* pathVariable) {
  if (serverVariable != nullptr && *serverVariable != '\0') {
    if (auto named = findProgram(serverVariable, pathVariable)) return *named;
  }
  for (const fs::path& folder : {program.parent_path(), resolved(program).parent_path()}) {
    if (auto beside = findProgram((folder / kServerName).string(), nullptr)) return *beside;
  }
  return {};
}

// A 32-bit Windows program needs Wine's 32-bit Unix side (Debian: the wine32 package), looked
// for in the library folders of the installation the program belongs to.
bool has32BitSide(const fs::path& program) {
  // Two levels up from the real program: /opt/wine/bin/wine gives /opt/wine as the installation's
  // top.
  const fs::path top = resolved(program).parent_path().parent_path();
  std::error_code error;
  for (const char* place : {"lib/wine/i386-unix", "lib32/wine/i386-unix",
                            "lib/i386-linux-gnu/wine/i386-unix", "lib/wine/wine"}) {
    // With an error_code, a place that cannot be checked counts as absent, and the next one is
    // tried.
    if (fs::exists(top / place, error)) return true;
  }
  return false;
}

}  // namespace

WineTimeLimits wineTimeLimits(const char* timeoutVariable) {
  WineTimeLimits limits;
  // An unset or empty variable keeps the defaults, with no note.
  if (timeoutVariable == nullptr || *timeoutVariable == '\0') return limits;
  int seconds = 0;
  const char* end = timeoutVariable + std::strlen(timeoutVariable);
  auto [stop, error] = std::from_chars(timeoutVariable, end, seconds);
  // from_chars must use up the whole text: "30s" stops early and " 30" fails, so both keep the
  // defaults and add a note. "45" sets a 45-second call limit.
  if (error != std::errc() || stop != end || seconds < 1 || seconds > kLongestTimeout) {
    limits.note = kTimeoutUnusable + std::string(timeoutVariable);
    return limits;
  }
  limits.call = std::chrono::seconds(seconds);
  // The boot limit is never shorter than the call limit: 600 raises a shorter boot limit to 600
  // seconds.
  if (limits.call > limits.boot) limits.boot = limits.call;
  return limits;
}

WineLookup findWine(const char* wineVariable, const char* pathVariable,
                    const char* serverVariable) {
  const bool named = wineVariable != nullptr && *wineVariable != '\0';
  const std::string name = named ? wineVariable : kDefaultWine;
  WineLookup lookup;
  // The reserved value leaves Wine out by choice; leftOut tells this apart from a Wine that was
  // looked for and not found.
  if (name == kNoWineValue) {
    lookup.note = kWineLeftOut;
    lookup.leftOut = true;
    return lookup;
  }
  const std::optional<fs::path> program = findProgram(name, pathVariable);
  if (!program) {
    // When WINE named the program, its text goes into the note; otherwise PATH had no wine.
    lookup.note = named ? kNoWineNamed + name : kNoWineOnPath;
    return lookup;
  }
  lookup.wine = WineProgram{*program, findServer(*program, serverVariable, pathVariable),
                            has32BitSide(*program)};
  return lookup;
}

WineLookup findWine() {
  WineLookup lookup = findWine(std::getenv("WINE"), std::getenv("PATH"), std::getenv("WINESERVER"));
  lookup.limits = wineTimeLimits(std::getenv("NORVEL_WINE_TIMEOUT"));
  const char* architecture = std::getenv("WINEARCH");
  // A WINEARCH that is set but empty is still stored, as empty text.
  if (architecture != nullptr) lookup.architecture = architecture;
  lookup.helperFolder = findWineHelpers(wineHelperPlaces(programFolder()));
  return lookup;
}

}  // namespace norvel
