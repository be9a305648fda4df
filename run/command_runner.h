#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/event_pump.h"
#include "wine/wine.h"

namespace norvel {

// Window styles a command is started with, by the original's codes.
enum class WindowStyle : int { Hidden = 0, MaximizedFocus = 3 };

// One of the commands the program starts: what to do, with which folder or file (Windows
// form). Each is carried out natively, never by a shell; its text is only for the log.
struct Command {
  enum class Action { RemoveFolder, OpenFolder, RegisterComponent, UnregisterComponent };
  Action action;
  std::string path;

  // The command line as the installed system has always had it, built by plain concatenation:
  // nothing is quoted.
  std::string text() const;
};

Command removalCommand(const std::string& folder);       // cmd /c "rmdir.exe /s /q <folder>\"
Command fileManagerCommand(const std::string& folder);   // explorer.exe  <folder>
Command registrationCommand(const std::string& file);    // regsvr32 /s <file>
Command unregistrationCommand(const std::string& file);  // regsvr32 /u /s <file>

// What became of a started command: whether a program actually ran, and a note for the log
// when it did not (for example no file manager without a display).
struct CommandOutcome {
  bool ran = false;
  std::string note;
};

// Starts the program's commands. Throws Failure when what a command asks cannot be done.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual CommandOutcome run(const Command& command, WindowStyle style) = 0;
};

}  // namespace norvel

namespace norvel {

class FileSystem;

// Starts other programs, detached: never waited for, never through a shell.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // True when the program can be found on PATH (or is an existing executable path).
  virtual bool available(const std::string& program) const = 0;
  // True when a graphical session is there to show a window (DISPLAY or WAYLAND_DISPLAY).
  virtual bool hasDisplay() const = 0;
  // Starts argv[0] with the arguments and extra environment entries ("NAME=value"); returns at
  // once. Throws Failure when the program cannot be started.
  virtual void startDetached(const std::vector<std::string>& argv,
                             const std::vector<std::string>& extraEnvironment) = 0;
};

// The real launcher: fork and exec, detached from the setup program.
class PosixLauncher : public ProcessLauncher {
 public:
  bool available(const std::string& program) const override;
  bool hasDisplay() const override;
  void startDetached(const std::vector<std::string>& argv,
                     const std::vector<std::string>& extraEnvironment) override;
};

// Carries the three commands out on Linux: the removal empties the folder natively and
// waits for it; the file manager opens the native folder with xdg-open when there is a display;
// the registration is a step of the run's Wine session (the Wine helper registers the control as
// regsvr32 /s does; without the helper, "regsvr32 /s <native path>" under Wine) unless WINE=none
// leaves Wine out, waited for with the window answering: no Wine, a control this machine cannot
// run, a failed registration (with regsvr32's exit status), a stuck or crashed call, is a
// Failure. The unregistration is the same with DllUnregisterServer ("regsvr32 /u /s").
class NativeCommandRunner : public CommandRunner {
 public:
  NativeCommandRunner(FileSystem& files, ProcessLauncher& launcher, Wine& wine, EventPump& events)
      : files_(files), launcher_(launcher), wine_(wine), events_(events) {}
  CommandOutcome run(const Command& command, WindowStyle style) override;

 private:
  // Registers or unregisters the control under Wine (the Wine step of regsvr32 /s or /u /s),
  // waited for.
  CommandOutcome runRegsvr32(const Command& command);

  FileSystem& files_;
  ProcessLauncher& launcher_;
  Wine& wine_;
  EventPump& events_;
};

}  // namespace norvel
