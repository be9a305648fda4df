#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_pump.h"
#include "platform/install_log.h"
#include "platform/program_run.h"
#include "wine/windows_binary.h"
#include "wine/wine_lookup.h"

namespace norvel {

// Shown in the log and in the window while the first Wine call builds a new prefix.
inline constexpr char kPreparingWine[] = "正在准备 Wine 环境…";
// The reason of the first Wine step when there is no Wine: the installed programs cannot run.
inline constexpr char kWineMissing[] =
    "未找到 Wine，已安装的程序无法运行。请安装 Wine（例如 apt install wine）后重新安装。";
// One Wine step of a run: what the helper is asked, the same as a Wine call of its own for when
// there is no helper, and the Windows file it loads (its machine picks the helper).
struct WineStep {
  std::vector<std::string> request;
  std::vector<std::string> call;
  std::filesystem::path loads{};
};

// Runs Windows programs in one prefix, in one Wine session per run: the prefix's wineserver is
// started before the first call (or one that already serves the prefix is used) and the one the
// run started is ended with the run, never waited for. The run's steps are carried out by one
// Windows helper process, started at the first step and ended with the session. Every call gets
// WINEPREFIX, WINEDEBUG=-all, the DLL overrides that keep Wine from writing menu entries, asking
// for Mono and Gecko or starting its debugger on a crash, LANG when the Chinese locale is
// installed, and no display, so that none of Wine's own windows covers the setup's messages. Each
// call is logged as "command: …" with how it ended, bounded by the time limits and waited for with
// the window answering.
class Wine {
 public:
  Wine(WineLookup lookup, bool chineseLocale, std::filesystem::path prefix, InstallLog& log);
  // Ends the session when the run did not (finish).
  ~Wine();
  Wine(const Wine&) = delete;
  Wine& operator=(const Wine&) = delete;

  // False when WINE=none leaves Wine out: the Wine steps are skipped. The first question logs
  // that once (kWineLeftOut), or why there is no Wine, or that the Chinese locale is missing.
  bool used();
  // True when WINE=none left out a Wine step of this run.
  bool leftOutNoted() const { return leftOutNoted_; }
  // True when there is a Wine to run.
  bool present() const { return lookup_.wine.has_value(); }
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

  // Why this machine, this Wine or this prefix cannot run the Windows programs (32-bit ones on a
  // kernel that runs no 32-bit programs, without Wine's 32-bit side, or in a 64-bit prefix made
  // without it), naming the 32-bit ones and what to install or change; empty when nothing stands
  // against them.
  std::string cannotRun(const std::vector<std::filesystem::path>& windowsPrograms) const;
  // After a reason of cannotRun was reported: no Wine call of this run is made any more, every
  // later Wine step fails as not started.
  void refuse();
  bool refused() const { return refused_; }

  // The Windows files the run's steps will load: a step that loads none (a Run value) is then
  // carried out by the helper of their machine, so that the run needs one helper process.
  void expectWindowsFiles(const std::vector<std::filesystem::path>& files);
  // True when the step would be carried out by the helper rather than a Wine call of its own.
  bool usesHelper(const WineStep& step) const { return !helperFor(step).empty(); }

  // Carries the step out in the run's session, by the helper where there is one (else as its
  // own Wine call, with run) and waits for it with the window answering; shown names it in a
  // failure's reason (default: the call). Gives the status regsvr32 or reg would have ended with;
  // the helper's Windows code goes to the log. A step that the helper ended on without
  // answering gives how it ended, and the next step starts a new helper. Throws Failure as run
  // does; a step still unanswered at the time limit, or when the program is ending, ends the
  // helper and the session's wineserver.
  ProgramExit step(const WineStep& step, EventPump& events, const std::string& shown = "");

  // Runs the Wine program with the arguments in the run's session and waits for it with the window
  // answering; shown names the call in a failure's reason (default: the arguments). Gives how it
  // ended when it ended by itself. Throws Failure with the reason when there is no Wine, when the
  // call was stuck past its time limit, crashed or was stopped because the program is ending, and
  // for every later call of a session that ended so: those are not started.
  ProgramExit run(const std::vector<std::string>& arguments, EventPump& events,
                  const std::string& shown = "");

  // Ends the run's session: the helper is ended, the wineserver the run started is stopped
  // (wineserver -k, for this prefix only), so that no Wine process of the run outlives it; programs
  // of a session the run did not start are left alone and never waited for. Does nothing when no
  // call was made.
  void finish(EventPump& events);

 private:
  enum class Session { NotBegun, Ours, Theirs, Without, Broken };
  void beginSession(EventPump& events);
  void breakSession(EventPump& events);
  // Makes sure a session is there to call Wine in: throws Failure when there is no Wine, the
  // session broke or the run refused Wine.
  void enterSession(EventPump& events);
  // True when this call builds the prefix: then logged and noticed.
  bool noteBoot();
  // Gives the ending of a call that ended by itself; a stuck, crashed or stopped one ends the
  // session and throws Failure naming the call.
  ProgramExit judged(const ProgramExit& exit, std::chrono::seconds limit, const std::string& call,
                     EventPump& events);
  std::filesystem::path helperFor(const WineStep& step) const;
  // Starts the helper file; gives true when that builds the prefix.
  bool startHelper(const std::filesystem::path& helper);
  void endHelper(EventPump& events);
  ProgramExit runLogged(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                        EventPump& events);
  // The environment of a Wine call; without sessionStart, Wine's session start is left out.
  EnvironmentChanges callEnvironment(bool sessionStart = true) const;

  WineLookup lookup_;
  bool chineseLocale_;
  std::filesystem::path prefix_;
  InstallLog& log_;
  std::function<void()> bootNotice_;
  Session session_ = Session::NotBegun;
  bool noted_ = false;
  bool leftOutNoted_ = false;
  bool missingReported_ = false;
  bool called_ = false;
  bool refused_ = false;
  PeMachine expectedMachine_ = PeMachine::X86_64;
  std::unique_ptr<ProgramConversation> helper_;
  std::filesystem::path helperFile_;
};

}  // namespace norvel
