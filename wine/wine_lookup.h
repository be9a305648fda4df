#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace norvel {

// Said once, in the log and on the terminal, when WINE=none leaves Wine out on purpose.
inline constexpr char kWineLeftOut[] =
    "WINE=none：按设置不使用 Wine，Wine 中的步骤（注册表中的自启动值、控件注册）均已跳过。";
// The value of WINE that means "deliberately without Wine" (image builds, tests).
inline constexpr char kNoWineValue[] = "none";

// What in a Wine installation runs 32-bit Windows code.
enum class Wine32BitSide {
  None,  // nothing: a Wine for 64-bit programs only
  // A 32-bit Unix side (Debian: the wine32 package), started through Wine's 32-bit loader: it
  // needs a kernel that runs 32-bit Linux programs.
  Unix,
  // A WoW64 build: 32-bit Windows code runs inside the 64-bit Wine process, with no 32-bit Linux
  // part; such a Wine makes no 32-bit prefix (WINEARCH=win32).
  WoW64,
};

// The Wine this machine runs Windows programs with.
struct WineProgram {
  std::filesystem::path program;  // an executable file
  std::filesystem::path server;   // its wineserver; empty when none was found
  Wine32BitSide side32Bit = Wine32BitSide::None;
};

// How long one Wine call may take before it counts as stuck: long enough for a slow, busy
// machine, short enough that a stuck call does not hold the run for minutes.
struct WineTimeLimits {
  std::chrono::seconds call{20};
  std::chrono::seconds boot{60};  // the first call in a new prefix, which builds it
  std::string note;               // for the log when the setting was not usable
};

// The limits NORVEL_WINE_TIMEOUT sets: whole seconds per call (1 to 3600); the first call in a
// new prefix gets at least the default boot limit. Unset or empty: the defaults.
WineTimeLimits wineTimeLimits(const char* timeoutVariable);

// What looking for Wine found: the program, or the reason there is none.
struct WineLookup {
  std::optional<WineProgram> wine;
  std::string note;      // for the log when there is no Wine
  bool leftOut = false;  // WINE=none: left out on purpose, not missing
  WineTimeLimits limits{};
  std::string architecture;  // WINEARCH, which a new prefix is built for ("win32", "win64")
  // The folder of the Windows helpers that carry out all Wine steps of a run in one Wine process;
  // empty: none was found, and each step is a Wine call of its own.
  std::filesystem::path helperFolder;
  // Whether the kernel starts 32-bit programs; unset: asked of the kernel when it matters.
  std::optional<bool> kernelRuns32Bit;
  // Whether the kernel runs 32-bit code in a 64-bit program (what a WoW64 Wine needs); unset:
  // asked of the kernel when it matters.
  std::optional<bool> kernelRuns32BitCode;
};

// Finds Wine the way winetricks reads it: WINE names the program, a path or a name looked up on
// PATH; unset or empty means `wine` from PATH; "none" leaves Wine out on purpose. A name that
// leads to no executable file means no Wine. WINESERVER names the server, else the wineserver
// beside the program, else the one in the library folder of the program's installation (where
// distributions that carry a WoW64 Wine put it).
WineLookup findWine(const char* wineVariable, const char* pathVariable, const char* serverVariable);
// The same from the setup program's own environment, with its NORVEL_WINE_TIMEOUT, and the
// Windows helpers beside the running program.
WineLookup findWine();

}  // namespace norvel
