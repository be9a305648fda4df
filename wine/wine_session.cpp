#include <cstdlib>
#include <system_error>

#include "platform/failure.h"
#include "platform/system_reason.h"
#include "wine/wine.h"
#include "wine/wine_32_bit.h"
#include "wine/wine_call_support.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr char kNoServer[] =
    "no wineserver found (WINESERVER, beside the Wine program, or in its library folder): each "
    "Wine call runs a session of its own";
constexpr char kLocaleMissing[] =
    "locale zh_CN.UTF-8 is not installed: Wine runs with code page 1252, so Chinese paths and GBK "
    "files come out garbled (add it: see README)";
constexpr char kTimedOutStart[] = "Wine 没有在 ";
constexpr char kTimedOutMiddle[] = " 秒内完成 ";
constexpr char kCrashedStart[] = "Wine 执行 ";
constexpr char kCrashedMiddle[] = " 时异常终止（信号 ";
constexpr char kCrashedEnd[] = "）";
constexpr char kStopped[] = "程序正在结束，Wine 的调用已中止：";
constexpr char kNotStarted[] = "未执行：本次的 Wine 已因前面的失败而停止";
constexpr char kDebugOff[] = "WINEDEBUG=-all";
// Wine's menu builder would write menus and launchers into the user's desktop folders; Mono and
// Gecko would be offered in a window of their own while a new prefix is built; a crashing call
// would start Wine's debugger and wait for it instead of ending.
constexpr char kDllOverrides[] =
    "WINEDLLOVERRIDES=winemenubuilder.exe,winedbg.exe=d;mscoree,mshtml=";
// The same for the helper in a prefix that is built: its registry writes and in-process
// registrations need nothing of what Wine's session start (wineboot --init) brings up, the
// services, device drivers, plug and play and desktop processes, which cost most of a session's
// first second or more. A prefix still to be built keeps it: wineboot builds it.
constexpr char kDllOverridesWithoutSessionStart[] =
    "WINEDLLOVERRIDES=winemenubuilder.exe,winedbg.exe,wineboot.exe=d;mscoree,mshtml=";
// How long the run's wineserver stays after its last program ended: the calls of a run follow
// one another closely, and a server left behind by a setup program that was killed goes away
// by itself.
constexpr char kServerPersistence[] = "-p30";
constexpr int kServerAlreadyRunning = 2;  // wineserver's status when another serves the prefix
constexpr std::chrono::milliseconds kServerEndTimeout{10000};

}  // namespace

Wine::Wine(WineLookup lookup, bool chineseLocale, fs::path prefix, InstallLog& log)
    : lookup_(std::move(lookup)),
      chineseLocale_(chineseLocale),
      prefix_(std::move(prefix)),
      log_(log) {}

Wine::~Wine() {
  try {
    AnsweringOnly quiet(nullptr);
    finish(quiet);
  } catch (...) {
    // A destructor has nobody to report to; finish logs what it could not do.
  }
}

bool Wine::used() {
  if (!noted_) {
    noted_ = true;
    if (lookup_.leftOut) {
      log_.info(lookup_.note);
      leftOutNoted_ = true;
    } else if (!lookup_.wine) {
      log_.warning(lookup_.note);
    } else if (!chineseLocale_) {
      log_.warning(kLocaleMissing);
    }
    if (!lookup_.limits.note.empty()) log_.warning(lookup_.limits.note);
  }
  return !lookup_.leftOut;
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

std::string Wine::cannotRun(const std::vector<fs::path>& windowsPrograms) const {
  return present() ? why32BitProgramsCannotRun(lookup_, prefix_, windowsPrograms) : "";
}

void Wine::refuse() {
  refused_ = true;
}

void Wine::expectWindowsFiles(const std::vector<fs::path>& files) {
  expectedMachine_ = PeMachine::X86_64;
  for (const fs::path& file : files)
    if (peMachine(file) == PeMachine::I386) expectedMachine_ = PeMachine::I386;
}

EnvironmentChanges Wine::callEnvironment(bool sessionStart) const {
  EnvironmentChanges changes{programEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY"}};
  changes.set.push_back(kDebugOff);
  changes.set.push_back(sessionStart ? kDllOverrides : kDllOverridesWithoutSessionStart);
  return changes;
}

ProgramExit Wine::runLogged(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                            EventPump& events) {
  log_.info("command: " + joinedWords(argv));
  std::error_code error;
  fs::path folder = prefix_ / "drive_c";
  if (!fs::is_directory(folder, error)) folder = "/";
  ProgramExit exit = runAndWait({argv, callEnvironment(), folder, timeout}, events);
  log_.info("command ended: " + exit.describe());
  if (!exit.succeeded() && !exit.output.empty()) log_.info("command output: " + exit.output);
  return exit;
}

void Wine::beginSession(EventPump& events) {
  if (const std::string refusal = whyWineCannotStart(lookup_); !refusal.empty()) {
    session_ = Session::Broken;
    throw Failure(refusal);
  }
  if (program().server.empty()) {
    log_.warning(kNoServer);
    session_ = Session::Without;
    return;
  }
  AnsweringOnly answering(&events);
  const ProgramExit started =
      runLogged({program().server.string(), kServerPersistence}, lookup_.limits.call, answering);
  if (started.succeeded()) {
    session_ = Session::Ours;
  } else if (started.how == ProgramExit::How::Exited && started.status == kServerAlreadyRunning) {
    log_.info("the prefix's wineserver was already running: it is used and left running");
    session_ = Session::Theirs;
  } else {
    log_.warning("the prefix's wineserver did not start (" + started.describe() +
                 "): each Wine call runs a session of its own");
    session_ = Session::Without;
  }
}

void Wine::breakSession(EventPump& events) {
  finish(events);
  session_ = Session::Broken;
}

void Wine::enterSession(EventPump& events) {
  used();
  if (!present()) {
    if (lookup_.leftOut || missingReported_) throw Failure(kNotStarted);
    missingReported_ = true;
    throw Failure(kWineMissing);
  }
  if (session_ == Session::Broken || refused_) throw Failure(kNotStarted);
  if (session_ == Session::NotBegun) beginSession(events);
}

bool Wine::noteBoot() {
  const bool boots = prefixIsNew();
  if (boots) {
    log_.info(kPreparingWine);
    if (bootNotice_) bootNotice_();
  }
  called_ = true;
  return boots;
}

ProgramExit Wine::judged(const ProgramExit& exit, std::chrono::seconds limit,
                         const std::string& call, EventPump& events) {
  switch (exit.how) {
    case ProgramExit::How::Exited:
      return exit;
    case ProgramExit::How::TimedOut:
      breakSession(events);
      throw Failure(kTimedOutStart + std::to_string(limit.count()) + kTimedOutMiddle + call);
    case ProgramExit::How::Signalled:
      breakSession(events);
      throw Failure(kCrashedStart + call + kCrashedMiddle + std::to_string(exit.status) +
                    kCrashedEnd);
    case ProgramExit::How::Stopped:
      breakSession(events);
      throw Failure(kStopped + call);
  }
  return exit;
}

ProgramExit Wine::run(const std::vector<std::string>& arguments, EventPump& events,
                      const std::string& shown) {
  enterSession(events);
  std::vector<std::string> argv{program().program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::chrono::seconds limit = noteBoot() ? lookup_.limits.boot : lookup_.limits.call;
  return judged(runLogged(argv, limit, events), limit,
                shown.empty() ? joinedWords(arguments) : shown, events);
}

void Wine::finish(EventPump& events) {
  endHelper(events);
  const bool ours = session_ == Session::Ours;
  if (session_ != Session::Broken) session_ = Session::NotBegun;
  if (!ours) return;
  AnsweringOnly answering(&events);
  try {
    const ProgramExit ended =
        runLogged({program().server.string(), "-k"}, kServerEndTimeout, answering);
    if (!ended.succeeded()) log_.warning("wineserver -k: " + ended.describe());
  } catch (const Failure& failure) {
    log_.warning(std::string("wineserver -k: ") + failure.what());
  }
}

}  // namespace norvel
