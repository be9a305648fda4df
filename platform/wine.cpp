/*
 * Finds Wine and runs its programs in one prefix with a fixed environment and time limits.
 * findWine records the program, its wineserver and whether a 32-bit Unix side is installed. Wine
 * then warns once, through present, when Wine or the Chinese locale is missing. run picks a longer
 * timeout for a prefix never booted and goes through runLogged, which logs the call, marks called_
 * and waits for it. After the last call, finish waits for the wineserver.
 */
#include "platform/wine.h"

#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/failure.h"
#include "platform/system_reason.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr char kDefaultWine[] = "wine";
constexpr char kServerName[] = "wineserver";
constexpr char kNoWineOnPath[] = "no Wine: `wine` is not on PATH";
constexpr char kNoWineNamed[] = "no Wine: WINE names no executable file: ";
constexpr char kLocaleMissing[] =
    "locale zh_CN.UTF-8 is not installed: Wine runs with code page 1252, so Chinese paths and GBK "
    "files come out garbled (add it: see README)";
constexpr char kCannotRun32Bit[] =
    "这是 32 位程序，而本机的 Wine 不能运行 32 位程序。请以 root 执行 dpkg --add-architecture "
    "i386 和 apt-get update，再安装 wine32:i386";
constexpr char kDebugOff[] = "WINEDEBUG=-all";
// Wine's menu builder would write menus and launchers into the user's desktop folders; Mono and
// Gecko would be offered in a window of their own while a new prefix is built.
constexpr char kDllOverrides[] = "WINEDLLOVERRIDES=winemenubuilder.exe=d;mscoree,mshtml=";
// Two minutes for each call into a prefix already booted.
constexpr std::chrono::milliseconds kCallTimeout{120000};
// Building a new prefix takes half a minute on a quiet machine, more on a busy one.
constexpr std::chrono::milliseconds kBootTimeout{300000};
// Half a minute for wineserver -w in finish.
constexpr std::chrono::milliseconds kServerTimeout{30000};

// Machine field values of the PE file header for x86 and x86-64 code.
constexpr uint16_t kMachineI386 = 0x14c;
constexpr uint16_t kMachineX86_64 = 0x8664;

// The path with its links and dot parts resolved, or the path unchanged when that fails, for
// example for a file that is gone.
fs::path resolved(const fs::path& file) {
  std::error_code error;
  fs::path real = fs::canonical(file, error);
  return error ? file : real;
}

// WINESERVER wins when findProgram finds what it names; otherwise wineserver is looked for beside
// the program, first in its folder as given, then in the folder of its resolved path, so a link to
// the program still finds the server next to its target. Empty when none is found.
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
  // Two levels above the resolved program, so "/opt/wine/bin/wine" gives "/opt/wine"; an error
  // while checking counts as absent.
  const fs::path top = resolved(program).parent_path().parent_path();
  std::error_code error;
  for (const char* place : {"lib/wine/i386-unix", "lib32/wine/i386-unix",
                            "lib/i386-linux-gnu/wine/i386-unix", "lib/wine/wine"}) {
    if (fs::exists(top / place, error)) return true;
  }
  return false;
}

// Reads count bytes, last one first, as one little-endian number: {0x4c, 0x01} with count 2 gives
// 0x14c.
uint32_t littleEndian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

WineLookup findWine(const char* wineVariable, const char* pathVariable,
                    const char* serverVariable) {
  // An unset or empty WINE means the default name; a failed lookup names the WINE value only when
  // one was given.
  const bool named = wineVariable != nullptr && *wineVariable != '\0';
  const std::string name = named ? wineVariable : kDefaultWine;
  const std::optional<fs::path> program = findProgram(name, pathVariable);
  if (!program) return {std::nullopt, named ? kNoWineNamed + name : kNoWineOnPath};
  return {WineProgram{*program, findServer(*program, serverVariable, pathVariable),
                      has32BitSide(*program)},
          ""};
}

WineLookup findWine() {
  return findWine(std::getenv("WINE"), std::getenv("PATH"), std::getenv("WINESERVER"));
}

bool chineseLocaleInstalled() {
  locale_t locale = ::newlocale(LC_ALL_MASK, kChineseLocale, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  ::freelocale(locale);
  return true;
}

// Reads the 64-byte DOS header, which must start with "MZ". Its 4-byte value at 0x3c is the offset
// of the "PE\0\0" signature, which the 2-byte machine field follows. A file that cannot be opened,
// is too short or fails either check is NotWindowsProgram.
PeMachine peMachine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char dos[64] = {};
  if (!in.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
    return PeMachine::NotWindowsProgram;
  unsigned char pe[6] = {};
  if (!in.seekg(littleEndian(dos + 0x3c, 4)) || !in.read(reinterpret_cast<char*>(pe), sizeof pe) ||
      pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
    return PeMachine::NotWindowsProgram;
  switch (littleEndian(pe + 4, 2)) {
    case kMachineI386:
      return PeMachine::I386;
    case kMachineX86_64:
      return PeMachine::X86_64;
    default:
      return PeMachine::Other;
  }
}

Wine::Wine(WineLookup lookup, bool chineseLocale, fs::path prefix, InstallLog& log)
    : lookup_(std::move(lookup)),
      chineseLocale_(chineseLocale),
      prefix_(std::move(prefix)),
      log_(log) {}

bool Wine::present() {
  // noted_ keeps the warnings to the first question, however often present is asked.
  if (!noted_) {
    noted_ = true;
    if (!lookup_.wine) log_.warning(lookup_.note);
    if (lookup_.wine && !chineseLocale_) log_.warning(kLocaleMissing);
  }
  return lookup_.wine.has_value();
}

std::vector<std::string> Wine::programEnvironment() const {
  std::vector<std::string> variables{"WINEPREFIX=" + prefix_.string()};
  if (chineseLocale_) variables.push_back(std::string("LANG=") + kChineseLocale);
  return variables;
}

bool Wine::prefixIsNew() const {
  // Wine writes its registry files when its server ends: after the first call the prefix is
  // built, though the files may not be there yet.
  std::error_code error;
  return !called_ && !fs::exists(prefix_ / "system.reg", error);
}

std::string Wine::cannotRun(const fs::path& windowsProgram) const {
  // Only a 32-bit x86 program can be refused; 64-bit, other or non-PE files get an empty answer.
  if (peMachine(windowsProgram) == PeMachine::I386 && !program().runs32Bit) return kCannotRun32Bit;
  return "";
}

EnvironmentChanges Wine::callEnvironment() const {
  // Takes DISPLAY and WAYLAND_DISPLAY out of each call's environment, and adds the debug and DLL
  // override settings.
  EnvironmentChanges changes{programEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY"}};
  changes.set.push_back(kDebugOff);
  changes.set.push_back(kDllOverrides);
  return changes;
}

ProgramExit Wine::runLogged(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                            EventPump& events) {
  log_.info("command: " + joined(argv));
  std::error_code error;
  fs::path folder = prefix_ / "drive_c";
  // Calls run from the prefix's drive_c when it is a folder, else from the root folder.
  if (!fs::is_directory(folder, error)) folder = "/";
  // Set before the run, so a call that throws still counts as booting the prefix and still makes
  // finish wait.
  called_ = true;
  ProgramExit exit = runAndWait({argv, callEnvironment(), folder, timeout}, events);
  log_.info("command ended: " + exit.describe());
  // Output reaches the log only for a call that failed.
  if (!exit.succeeded() && !exit.output.empty()) log_.info("command output: " + exit.output);
  return exit;
}

ProgramExit Wine::run(const std::vector<std::string>& arguments, EventPump& events) {
  if (!present()) throw Failure(lookup_.note);
  std::vector<std::string> argv{program().program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Read before runLogged sets called_, so only the first call into a prefix without system.reg
  // gets the five-minute kBootTimeout.
  const bool boots = prefixIsNew();
  if (boots) {
    log_.info(kPreparingWine);
    if (bootNotice_) bootNotice_();
  }
  return runLogged(argv, boots ? kBootTimeout : kCallTimeout, events);
}

void Wine::finish(EventPump& events) {
  // Nothing to wait for without a call, a Wine or a found server.
  if (!called_ || !lookup_.wine || program().server.empty()) return;
  try {
    runLogged({program().server.string(), "-w"}, kServerTimeout, events);
  } catch (const Failure& failure) {
    log_.warning(std::string("wineserver -w: ") + failure.what());
  }
}

}  // namespace norvel
