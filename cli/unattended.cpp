#include "cli/unattended.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "cli/console_services.h"
#include "cli/options.h"
#include "cli/window_start.h"
#include "install/defaults_file.h"
#include "install/startup.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/instance_lock.h"
#include "system/uninstall.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kProgramName[] = "norvel-setup";
constexpr const char kPasswordFileUnreadable[] = "无法读取密码文件 ";
constexpr const char kPasswordStdinUnreadable[] = "无法从标准输入读取密码";
constexpr const char kPasswordPrompt[] = "系统管理员的密码: ";
constexpr const char kLogCaption[] = "安装日志";
constexpr const char kUsageCaption[] = "用法错误";

fs::path fromWorkingFolder(const CliEnvironment& environment, const fs::path& path) {
  return path.is_absolute() ? path : environment.workingFolder / path;
}

// The first line without its line end. The buffer is wiped: it held the password.
std::optional<std::string> readFirstLine(std::FILE* stream) {
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t length = ::getline(&buffer, &capacity, stream);
  std::optional<std::string> line;
  if (length >= 0) {
    line.emplace(buffer, static_cast<size_t>(length));
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  }
  if (buffer != nullptr) {
    ::explicit_bzero(buffer, capacity);
    std::free(buffer);
  }
  return line;
}

// Reads a line typed at a terminal without echoing it.
std::optional<std::string> readHiddenLine(const CliConsole& console) {
  int fd = ::fileno(console.in);
  termios saved{};
  bool terminal = ::isatty(fd) && ::tcgetattr(fd, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    std::fputs(kPasswordPrompt, console.err);
    std::fflush(console.err);
  }
  std::optional<std::string> line = readFirstLine(console.in);
  if (terminal) {
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", console.err);
  }
  return line;
}

// The administrator password from the source the options name; nothing when none is named.
// Throws UsageError when the source cannot be read.
std::optional<std::string> readPassword(const CliOptions& options,
                                        const CliEnvironment& environment,
                                        const CliConsole& console) {
  // An empty input gives an empty password, which the settings check then refuses with the
  // window's own message.
  if (options.passwordFromStdin) {
    std::optional<std::string> line = readHiddenLine(console);
    if (!line && std::ferror(console.in)) throw UsageError(kPasswordStdinUnreadable);
    return line.value_or("");
  }
  if (!options.passwordFile) return std::nullopt;
  fs::path file = fromWorkingFolder(environment, *options.passwordFile);
  std::FILE* stream = std::fopen(file.c_str(), "re");
  if (stream == nullptr) {
    throw UsageError(kPasswordFileUnreadable + file.string() + kReasonSeparator +
                     systemErrorText(errno));
  }
  std::optional<std::string> line = readFirstLine(stream);
  std::fclose(stream);
  return line.value_or("");
}

// The folder whose defaults file the unattended mode reads: the working folder when it has an
// SF.txt, else the package folder when it has one; nothing when neither has. A file that is
// there but cannot be examined counts, so that reading it reports why.
std::optional<fs::path> findDefaultsFolder(const CliEnvironment& environment,
                                           const fs::path& package) {
  for (const fs::path& folder : {environment.workingFolder, package}) {
    std::error_code error;
    if (fs::exists(folder / kDefaultsFileName, error) ||
        (error && error != std::errc::no_such_file_or_directory)) {
      return folder;
    }
  }
  return std::nullopt;
}

// Fills the window's boxes as start-up and the user would: the window's own texts, then the
// defaults file when there is one, then what the command line gives. Throws Failure for an
// unusable defaults file.
void fillForm(MemoryForm& form, WindowValues& window, const CliOptions& options,
              const std::optional<std::string>& password,
              const std::optional<fs::path>& defaultsFolder) {
  if (defaultsFolder) loadDefaultsFile(form, *defaultsFolder);
  for (const auto& [box, text] : options.boxes) form.setText(box, text);
  if (password) form.setText(SettingBox::Password, *password);
  chooseKind(form, window, *options.kind);
  if (options.noAutostart) form.setCheckState(CheckBox::ServerStartAtLogin, CheckState::Cleared);
}

// The run's surroundings with the prefix, package folder and log the options name.
RunSurroundings runSurroundings(const CliOptions& options, const CliEnvironment& environment) {
  RunSurroundings surroundings = environment.run;
  if (options.prefix) surroundings.prefix = fromWorkingFolder(environment, *options.prefix);
  surroundings.programFolder = choosePackageFolder(environment.run.programFolder, options.package,
                                                   environment.workingFolder);
  if (options.log) surroundings.logFile = fromWorkingFolder(environment, *options.log);
  return surroundings;
}

void preparePrefix(const fs::path& prefix) {
  try {
    DriveMap(prefix).ensureLayout();
  } catch (const Failure& failure) {
    throw Failure(prefixUnusableMessage(prefix, failure.what()));
  }
}

void logDefaultsFile(InstallLog& log, const CliEnvironment& environment, const std::string& package,
                     const std::optional<fs::path>& defaultsFolder) {
  if (defaultsFolder) {
    log.info("defaults file: " + (*defaultsFolder / kDefaultsFileName).string());
  } else {
    log.info("defaults file: no " + std::string(kDefaultsFileName) + " in " +
             environment.workingFolder.string() + " or " + package +
             "; the window's own defaults were taken");
  }
}

int install(const CliOptions& options, const CliEnvironment& environment, const CliConsole& console,
            const std::optional<std::string>& password) {
  const RunSurroundings surroundings = runSurroundings(options, environment);
  const std::optional<fs::path> defaultsFolder =
      findDefaultsFolder(environment, surroundings.programFolder);
  MemoryForm form;
  WindowValues window;
  fillForm(form, window, options, password, defaultsFolder);
  preparePrefix(surroundings.prefix);

  NoEventPump events;
  ConsoleMessageBox messages(console.out, console.err, options.yes);
  // A log that cannot be written ends the command before anything is done.
  RunEnvironment run(surroundings, messages, events);
  ConsoleCommandRunner commands(run.nativeCommands(), run.files(), console.out);
  run.useCommands(commands);
  logDefaultsFile(run.log(), environment, surroundings.programFolder, defaultsFolder);
  RunResult result = RunInstallation(form, window, run.services());
  printLine(console.out, kLogCaption, run.log().path().string());
  return exitStatusFor(result);
}

int uninstall(const CliOptions& options, const CliEnvironment& environment,
              const CliConsole& console) {
  ConsoleMessageBox messages(console.out, console.err, options.yes);
  // Checked before the log is opened: a prefix that is not there ends the command with nothing
  // made anywhere.
  const RunSurroundings surroundings = runSurroundings(options, environment);
  if (!checkPrefixExists(messages, surroundings.prefix)) return kExitUnavailable;
  NoEventPump events;
  RunEnvironment run(surroundings, messages, events);
  bool removed = uninstallClient(
      messages, {surroundings.prefix, surroundings.autostartDir, surroundings.earlierAutostartDirs},
      run.wine(), events, run.log());
  printLine(console.out, kLogCaption, run.log().path().string());
  return removed ? kExitInstalled : kExitNotInstalled;
}

// Install and uninstall, under the window's single-instance lock.
int runLocked(const CliOptions& options, const CliEnvironment& environment,
              const CliConsole& console) {
  std::optional<std::string> password;
  if (options.command == CliCommand::Install)
    password = readPassword(options, environment, console);
  InstanceLock lock(environment.run.lockFile);
  if (!lock.acquire()) {
    printLine(console.err, kCaptionProgram, kAlreadyRunning);
    return kExitUnavailable;
  }
  try {
    if (options.command == CliCommand::Install) {
      return install(options, environment, console, password);
    }
    return uninstall(options, environment, console);
  } catch (const Failure& failure) {
    printLine(console.err, kCaptionError, failure.what());
    return kExitNotInstalled;
  }
}

}  // namespace

int exitStatusFor(RunResult result) {
  switch (result) {
    case RunResult::Completed:
      return kExitInstalled;
    case RunResult::CompletedWithFailures:
      return kExitIncomplete;
    case RunResult::PackageMissing:
      return kExitUnavailable;
    case RunResult::Refused:
    case RunResult::Declined:
    // A step before the copy failed: nothing was installed, so this is not "installed with
    // failed steps".
    case RunResult::Stopped:
    // Steps failed before the new installation took its place: the install folder is as it was.
    case RunResult::RolledBack:
    case RunResult::Ended:
    case RunResult::Busy:
      return kExitNotInstalled;
  }
  return kExitNotInstalled;
}

int runCli(const std::vector<std::string>& arguments, const CliEnvironment& environment,
           const CliConsole& console) {
  try {
    CliOptions options = parseCommandLine(arguments);
    switch (options.command) {
      case CliCommand::Window:
        return startWindow(options.package, environment, console);
      case CliCommand::Help:
        std::fputs(helpText().c_str(), console.out);
        return kExitInstalled;
      case CliCommand::Version:
        std::fprintf(console.out, "%s %s\n", kProgramName, NORVEL_VERSION);
        return kExitInstalled;
      case CliCommand::Install:
      case CliCommand::Uninstall:
        return runLocked(options, environment, console);
    }
  } catch (const UsageError& error) {
    printLine(console.err, kUsageCaption, error.what());
    std::fputs(usageText().c_str(), console.err);
  }
  return kExitUsage;
}

}  // namespace norvel
