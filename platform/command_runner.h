#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norvel {

// Window styles a command line is started with.
enum CommandWindowStyle : int { kWindowHidden = 0, kWindowMaximizedFocus = 3 };

// The three kinds of command line the program starts. The texts are built exactly as on
// Windows; only these are recognised, and each is carried out natively, never by a shell.
struct RecognisedCommand {
  enum class Kind { RemoveFolder, OpenFolder, RegisterComponent };
  Kind kind;
  std::string path;  // Windows-form folder or control file the command names
};

// The command lines, built by plain concatenation as the installed system has always had them:
// nothing is quoted, so they are never handed to a shell.
std::string removalCommandLine(const std::string& folder);      // cmd /c "rmdir.exe /s /q <f>\"
std::string fileManagerCommandLine(const std::string& folder);  // explorer.exe  <folder>
std::string registrationCommandLine(const std::string& file);   // regsvr32 /s <file>

// The kind and path of one of the three command lines; anything else gives no value.
std::optional<RecognisedCommand> recogniseCommand(const std::string& commandLine);

// What became of a started command: whether a program actually ran, and a note for the log
// when it did not (for example no file manager without a display).
struct CommandOutcome {
  bool ran = false;
  std::string note;
};

// Starts the program's command lines. Throws Failure when a command line is not one of the
// three, or when what it asks cannot be done.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual CommandOutcome run(const std::string& commandLine, int windowStyle) = 0;
};

// Records the command lines and answers that they ran.
class RecordingCommandRunner : public CommandRunner {
 public:
  CommandOutcome run(const std::string& commandLine, int windowStyle) override;
  struct Started {
    std::string commandLine;
    int windowStyle;
  };
  const std::vector<Started>& started() const { return started_; }
  std::vector<std::string> commandLines() const;

 private:
  std::vector<Started> started_;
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

// Records what would have been started; programs count as available when named in the set.
class RecordingLauncher : public ProcessLauncher {
 public:
  std::vector<std::string> programs;  // what available() finds
  bool display = false;
  struct Start {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
  };
  std::vector<Start> starts;

  bool available(const std::string& program) const override;
  bool hasDisplay() const override { return display; }
  void startDetached(const std::vector<std::string>& argv,
                     const std::vector<std::string>& extraEnvironment) override {
    starts.push_back({argv, extraEnvironment});
  }
};

// The real launcher: fork and exec, detached from the setup program.
class PosixLauncher : public ProcessLauncher {
 public:
  bool available(const std::string& program) const override;
  bool hasDisplay() const override;
  void startDetached(const std::vector<std::string>& argv,
                     const std::vector<std::string>& extraEnvironment) override;
};

// Carries the three command lines out on Linux: the removal empties the folder natively and
// waits for it; the file manager opens the native folder with xdg-open when there is a display;
// the registration runs "wine regsvr32 /s <native path>" in the drive prefix when wine exists.
class NativeCommandRunner : public CommandRunner {
 public:
  NativeCommandRunner(FileSystem& files, ProcessLauncher& launcher, std::filesystem::path prefix)
      : files_(files), launcher_(launcher), prefix_(std::move(prefix)) {}
  CommandOutcome run(const std::string& commandLine, int windowStyle) override;

 private:
  FileSystem& files_;
  ProcessLauncher& launcher_;
  std::filesystem::path prefix_;
};

}  // namespace norvel
