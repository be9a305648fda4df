#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_pump.h"
#include "platform/install_log.h"
#include "platform/program_run.h"

namespace norvel {

// Shown in the log and in the window while the first Wine call builds a new prefix.
inline constexpr char kPreparingWine[] = "正在准备 Wine 环境…";

// The Wine this machine runs Windows programs with.
struct WineProgram {
  std::filesystem::path program;  // an executable file
  std::filesystem::path server;   // its wineserver; empty when none was found
  bool runs32Bit = false;         // a 32-bit Unix side is installed beside it
};

// What looking for Wine found: the program, or the reason there is none.
struct WineLookup {
  std::optional<WineProgram> wine;
  std::string note;  // for the log when there is no Wine
};

// Finds Wine the way winetricks reads it: WINE names the program, a path or a name looked up on
// PATH; unset or empty means `wine` from PATH. A name that leads to no executable file means no
// Wine. WINESERVER names the server, else the wineserver beside the program.
WineLookup findWine(const char* wineVariable, const char* pathVariable, const char* serverVariable);
// The same from the setup program's own environment.
WineLookup findWine();

// True when the zh_CN.UTF-8 locale is installed (locale -a lists it), so that Wine given
// LANG=zh_CN.UTF-8 uses code page 936.
bool chineseLocaleInstalled();

// The machine a Windows program is built for, read from its PE header.
enum class PeMachine { NotWindowsProgram, I386, X86_64, Other };
PeMachine peMachine(const std::filesystem::path& file);

// Runs Windows programs in one prefix. Every call gets WINEPREFIX, WINEDEBUG=-all, the DLL
// overrides that keep Wine from writing menu entries and asking for Mono and Gecko, LANG when
// the Chinese locale is installed, and no display, so that none of Wine's own windows (its
// "configuration is being updated" box) covers the setup's messages. Each call is logged as
// "command: …" with how it ended, and waited for.
class Wine {
 public:
  Wine(WineLookup lookup, bool chineseLocale, std::filesystem::path prefix, InstallLog& log);

  // True when there is a Wine to run. The first question logs why there is none, or that the
  // Chinese locale is missing.
  bool present();
  const WineProgram& program() const { return *lookup_.wine; }
  const std::filesystem::path& prefix() const { return prefix_; }

  // The variables a program started later (at login) needs to run in this prefix as the setup
  // left it: WINEPREFIX, and LANG when the Chinese locale is installed.
  std::vector<std::string> programEnvironment() const;

  // True while the prefix has not been booted: the next call builds it, which takes a while.
  bool prefixIsNew() const;

  // What else tells the user, beside the log, that a call is building the prefix (the window's
  // status line); called just before that call.
  void setBootNotice(std::function<void()> notice) { bootNotice_ = std::move(notice); }

  // Why this Wine cannot run a Windows program (a 32-bit one without the 32-bit Unix side),
  // naming the fix; empty when nothing stands against it.
  std::string cannotRun(const std::filesystem::path& windowsProgram) const;

  // Runs the Wine program with the arguments and waits for it with the window answering.
  // Throws Failure when Wine cannot be started at all.
  ProgramExit run(const std::vector<std::string>& arguments, EventPump& events);

  // Waits for the prefix's wineserver to end after the last call, so that no Wine process the
  // setup started outlives it. Does nothing when no call was made.
  void finish(EventPump& events);

 private:
  ProgramExit runLogged(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                        EventPump& events);
  EnvironmentChanges callEnvironment() const;

  WineLookup lookup_;
  bool chineseLocale_;
  std::filesystem::path prefix_;
  InstallLog& log_;
  std::function<void()> bootNotice_;
  bool noted_ = false;
  bool called_ = false;
};

}  // namespace norvel
