/*
 * Turns the program's command requests into native actions on Linux. Command holds an action and a
 * Windows-form path, and text() rebuilds the Windows command line for it. NativeCommandRunner::run
 * switches on the action: it empties a folder through the file system, opens a folder with
 * xdg-open through the launcher, or runs regsvr32 under wine. A missing display or tool gives an
 * outcome that did not run, with a note, rather than an error. PosixLauncher starts programs with
 * a double fork and sends an exec failure back to the parent through a pipe.
 */
#include "platform/command_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/program_run.h"

extern char** environ;

namespace norvel {
namespace {

constexpr const char kRemovalStart[] = "cmd /c \"rmdir.exe /s /q ";
constexpr const char kRemovalEnd[] = "\\\"";
constexpr const char kFileManagerStart[] = "explorer.exe  ";
constexpr const char kRegistrationStart[] = "regsvr32 /s ";
constexpr const char kUnregistrationStart[] = "regsvr32 /u /s ";

constexpr const char kNotOurCommand[] = "这不是本程序会启动的命令";
constexpr const char kNothingToStart[] = "没有要启动的程序";
constexpr const char kNoDisplay[] = "not run: no display for a file manager";
constexpr const char kNoFileManager[] = "not run: no file manager (xdg-open) on this system";
constexpr const char kNoRegistrationTool[] = "not run: no registration tool (wine) on this system";

}  // namespace

// The path is joined unquoted. For example, RemoveFolder with C:\App gives cmd /c "rmdir.exe /s /q
// C:\App\" with the closing backslash and quote from kRemovalEnd.
std::string Command::text() const {
  switch (action) {
    case Action::RemoveFolder:
      return kRemovalStart + path + kRemovalEnd;
    case Action::OpenFolder:
      return kFileManagerStart + path;
    case Action::RegisterComponent:
      return kRegistrationStart + path;
    case Action::UnregisterComponent:
      return kUnregistrationStart + path;
  }
  // Reached only for a value outside the four actions; it gives the bare path.
  return path;
}

Command removalCommand(const std::string& folder) {
  return {Command::Action::RemoveFolder, folder};
}

Command fileManagerCommand(const std::string& folder) {
  return {Command::Action::OpenFolder, folder};
}

Command registrationCommand(const std::string& file) {
  return {Command::Action::RegisterComponent, file};
}

Command unregistrationCommand(const std::string& file) {
  return {Command::Action::UnregisterComponent, file};
}

CommandOutcome NativeCommandRunner::runRegsvr32(const std::string& path,
                                                const std::vector<std::string>& switches) {
  const std::filesystem::path file = files_.nativePath(path);
  // Without wine this is not an error: the outcome says nothing ran and carries a note for the
  // log.
  if (!wine_.present()) return {false, kNoRegistrationTool};
  // A non-empty refusal from wine for this file is thrown as the failure text.
  const std::string refusal = wine_.cannotRun(file);
  if (!refusal.empty()) throw Failure(refusal);
  // Switches come after the program name and the native path goes last, for example regsvr32 /u /s
  // followed by the native path.
  std::vector<std::string> arguments = {"regsvr32"};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  arguments.push_back(file.string());
  const ProgramExit exit = wine_.run(arguments, events_);
  // A failing exit becomes a Failure whose text starts with regsvr32.
  if (!exit.succeeded()) throw Failure("regsvr32: " + exit.describe());
  return {true, ""};
}

// No action uses the window style.
CommandOutcome NativeCommandRunner::run(const Command& command, WindowStyle) {
  switch (command.action) {
    case Command::Action::RemoveFolder:
      files_.removeFolderContents(command.path);
      return {true, ""};
    case Command::Action::OpenFolder: {
      std::string folder = files_.nativePath(command.path).string();
      // Without a display or without xdg-open the outcome says nothing ran, with the reason as its
      // note. xdg-open gets no extra environment entries.
      if (!launcher_.hasDisplay()) return {false, kNoDisplay};
      if (!launcher_.available("xdg-open")) return {false, kNoFileManager};
      launcher_.startDetached({"xdg-open", folder}, {});
      return {true, ""};
    }
    case Command::Action::RegisterComponent:
      return runRegsvr32(command.path, {"/s"});
    case Command::Action::UnregisterComponent:
      return runRegsvr32(command.path, {"/u", "/s"});
  }
  // Only an action value outside the enum reaches here.
  throw Failure(kNotOurCommand);
}

bool PosixLauncher::available(const std::string& program) const {
  return findProgram(program, std::getenv("PATH")).has_value();
}

bool PosixLauncher::hasDisplay() const {
  // A variable that is set but empty counts as no display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

void PosixLauncher::startDetached(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& extraEnvironment) {
  if (argv.empty()) throw Failure(kNothingToStart);
  // Everything the child needs is prepared before fork: the parent may have other threads.
  std::vector<char*> arguments = execPointers(argv);
  const std::vector<std::string> entries = changedEnvironment({extraEnvironment, {}});
  std::vector<char*> environment = execPointers(entries);

  int report[2];
  // Both ends are close-on-exec, so a successful exec closes the child's write end and the
  // parent's read sees end of file instead of a report.
  if (::pipe2(report, O_CLOEXEC) != 0) throw Failure(systemErrorText(errno));
  pid_t child = ::fork();
  if (child < 0) {
    int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    throw Failure(systemErrorText(error));
  }
  if (child == 0) {
    // The intermediate child starts a new session and leaves at once, so the program runs on
    // detached and is never left as a zombie of the setup program.
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    // The detached program's input and output go to /dev/null. If /dev/null cannot be opened, they
    // stay inherited.
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execvpe(arguments[0], arguments.data(), environment.data());
    // Reached only when execvpe failed: its errno goes to the parent through the pipe, then the
    // child exits with 127.
    int error = errno;
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  // Waits only for the intermediate child, which exits at once. A wait interrupted by a signal is
  // retried.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  // Blocks until every write end is closed: the parent's end is closed already, and the
  // grandchild's end closes on a successful exec or after it writes its errno.
  ssize_t got = ::read(report[0], &error, sizeof error);
  ::close(report[0]);
  // A whole int means the exec failed; zero bytes means the program started.
  if (got == static_cast<ssize_t>(sizeof error)) {
    throw Failure(argv[0] + ": " + systemErrorText(error));
  }
}

}  // namespace norvel
