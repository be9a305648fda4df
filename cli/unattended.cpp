#include "cli/unattended.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "cli/command_report.h"
#include "cli/console_services.h"
#include "cli/installation_status.h"
#include "cli/options.h"
#include "cli/terminal_progress.h"
#include "cli/verify_command.h"
#include "cli/window_start.h"
#include "install/defaults_file.h"
#include "install/protected_places.h"
#include "install/startup.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/instance_lock.h"
#include "platform/stop_signals.h"
#include "platform/text_encoding.h"
#include "run/wine.h"
#include "system/uninstall.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kProgramName[] = "norvel-setup";
constexpr const char kPasswordFileUnreadable[] = "无法读取密码文件 ";
constexpr const char kPasswordStdinUnreadable[] = "无法从标准输入读取密码";
constexpr const char kPasswordPrompt[] = "系统管理员的密码: ";
constexpr const char kPasswordNotUtf8[] = "密码不是有效的 UTF-8 文本，请用 UTF-8 编码输入密码";
constexpr const char kLogCaption[] = "安装日志";
constexpr const char kUsageCaption[] = "用法错误";
// The value of WINE that leaves Wine out on purpose.
constexpr const char kNoWine[] = "none";
constexpr const char kNothingInstalled[] = "没有找到已安装的文件传输系统。";
constexpr const char kRemovalRefusedStart[] = "不能删除文件夹 ";
constexpr const char kRemovalRefusedEnd[] = "：这里不会是安装文件夹。";
constexpr const char kNotInstallation[] = "：其中没有 setupath.txt，不是安装文件夹。";
constexpr const char kOutputUnwritable[] = "无法写出到标准输出：";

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

// The password as read, refused when it is not UTF-8 text: bytes of another encoding would be
// stored as they stand, and the installed programs would never match what the administrator types.
std::string utf8Password(std::optional<std::string> line) {
  if (line && !isValidUtf8(*line)) {
    ::explicit_bzero(line->data(), line->size());
    throw UsageError(kPasswordNotUtf8);
  }
  return line.value_or("");
}

// The administrator password from the source the options name; nothing when none is named.
// Throws UsageError when the source cannot be read or is not UTF-8 text.
std::optional<std::string> readPassword(const CliOptions& options,
                                        const CliEnvironment& environment,
                                        const CliConsole& console) {
  // An empty input gives an empty password, which the settings check then refuses with the
  // window's own message.
  if (options.passwordFromStdin) {
    std::optional<std::string> line = readHiddenLine(console);
    if (!line && std::ferror(console.in)) throw UsageError(kPasswordStdinUnreadable);
    return utf8Password(std::move(line));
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
  return utf8Password(std::move(line));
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
void fillForm(Form& form, WindowValues& window, const CliOptions& options,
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

// What every command works with besides its options: the console it prints on and the report it
// fills for --json.
struct CommandOutput {
  ConsolePrinter& printer;
  TerminalProgress* progress;  // the install's progress line; none when it is not shown
  CommandReport& report;
};

int install(const CliOptions& options, const CliEnvironment& environment,
            const std::optional<std::string>& password, CommandOutput& output) {
  const RunSurroundings surroundings = runSurroundings(options, environment);
  const std::optional<fs::path> defaultsFolder =
      findDefaultsFolder(environment, surroundings.programFolder);
  ProgressForm form(output.progress);
  WindowValues window;
  // The drive prefix is made by the run once every check has passed: a refused run makes none.
  fillForm(form, window, options, password, defaultsFolder);

  NoEventPump events;
  ConsoleMessageBox messages(output.printer, options.yes);
  // A log that cannot be written ends the command before anything is done.
  RunEnvironment run(surroundings, messages, events);
  output.report.logFile = run.log().path();
  ConsoleCommandRunner commands(run.nativeCommands(), run.files(), output.printer);
  run.useCommands(commands);
  logDefaultsFile(run.log(), environment, surroundings.programFolder, defaultsFolder);
  RunRecord record;
  RunResult result = RunInstallation(form, window, run.services(), &record);
  if (run.wine().leftOutNoted()) output.printer.notice(kCaptionNotice, kWineLeftOut);
  output.printer.notice(kLogCaption, run.log().path().string());

  CommandReport& report = output.report;
  report.result = resultName(result);
  report.installFolder = record.installPath;
  if (!record.installPath.empty()) {
    report.nativeFolder = nativePathOrNothing(run.files(), record.installPath);
  }
  report.failedSteps = record.failures;
  // The Wine steps come last: only a run that went through every stage reached them.
  report.wineStepsRan =
      (result == RunResult::Completed || result == RunResult::CompletedWithFailures) &&
      run.wine().used() && run.wine().present();
  return exitStatusFor(result);
}

// The folder removal of `uninstall --files` may only remove what an installation may be in.
bool removablePlace(const InstallationStatus& found, const RunSurroundings& surroundings,
                    const FileSystem& files) {
  const RunPlaces places = placesOf(files, surroundings.programFolder, surroundings.prefix,
                                    surroundings.logFile.parent_path(),
                                    surroundings.lockFile.parent_path(), surroundings.autostartDir);
  return !found.nativeFolder.empty() && ProtectedPlaces(places).allow(found.nativeFolder);
}

// Nothing of an installation is left: no install folder with an installation's traces, no Run
// value, no login entry.
bool nothingInstalled(const InstallationStatus& found) {
  return found.state() == InstallationState::None && !found.runValue && found.loginEntry.empty();
}

InstallationPlaces installationPlaces(const RunSurroundings& surroundings) {
  return {surroundings.prefix, surroundings.autostartDir, surroundings.logFile.parent_path()};
}

// What `uninstall --files` works on; gives false, after its message, when it is in a place no
// installation may be in.
bool findRemovableInstallation(const CliOptions& options, const RunSurroundings& surroundings,
                               CommandOutput& output, InstallationStatus& found) {
  found = examineInstallation(installationPlaces(surroundings), options.installFolder);
  CommandReport& report = output.report;
  report.kind = found.kind;
  report.installFolder = found.installFolder;
  report.nativeFolder = found.nativeFolder;
  report.stagingLeftovers = found.stagingLeftovers;
  if (!found.folderExists || nothingInstalled(found)) return true;
  // Only a folder that an installation marked as its own is emptied: setupath.txt, or the mark of
  // a run that did not finish.
  const bool installation = found.installPathFile || found.incompleteMark;
  const DriveMap drives(surroundings.prefix);
  const LinuxFileSystem files(drives);
  if (installation && removablePlace(found, surroundings, files)) return true;
  output.printer.error(kCaptionError, kRemovalRefusedStart + found.installFolder +
                                          (installation ? kRemovalRefusedEnd : kNotInstallation));
  report.result = "refused";
  return false;
}

int uninstallFiles(const CliOptions& options, const CliConsole& console, RunEnvironment& run,
                   const InstallationStatus& found, CommandOutput& output) {
  CommandReport& report = output.report;
  const RunSurroundings& surroundings = run.surroundings();
  if (nothingInstalled(found)) {
    run.log().info("uninstall: nothing installed in " + found.installFolder);
    output.printer.message(kCaptionNotice, kNothingInstalled);
    report.result = "nothing installed";
    return kExitInstalled;
  }
  // Without --yes the question is put to the user at the terminal, and refused without one.
  std::FILE* terminal = ::isatty(::fileno(console.in)) ? console.in : nullptr;
  ConsoleMessageBox messages(output.printer, options.yes, terminal);
  UninstallServices services{messages,   run.files(),  run.commands(),
                             run.wine(), run.events(), run.log()};
  const InstalledFiles installed{
      found.installFolder, found.nativeFolder, found.folderExists, found.kind,
      options.noBackup ? fs::path() : surroundings.logFile.parent_path()};
  const FilesUninstall done = uninstallWithFiles(
      services, {surroundings.prefix, surroundings.autostartDir, surroundings.earlierAutostartDirs},
      installed);
  report.failedSteps = done.failures;
  report.filesRemoved = done.folderRemoved;
  report.backupArchive = done.backupArchive;
  report.wineStepsRan = done.wineStepsRan;
  if (!done.mountPoint.empty()) {
    report.result = "refused";
    return kExitNotInstalled;
  }
  if (!done.confirmed || done.backupFailed) {
    report.result = done.confirmed ? "backup failed" : "declined";
    return kExitNotInstalled;
  }
  report.result = done.failures.empty() ? "removed" : "removed with failed steps";
  return done.failures.empty() ? kExitInstalled : kExitIncomplete;
}

int uninstall(const CliOptions& options, const CliEnvironment& environment,
              const CliConsole& console, CommandOutput& output) {
  ConsoleMessageBox messages(output.printer, options.yes);
  // Checked before the log is opened: a prefix that is not there, or a folder that may not be
  // removed, ends the command with nothing made anywhere.
  const RunSurroundings surroundings = runSurroundings(options, environment);
  if (!checkPrefixExists(messages, surroundings.prefix)) {
    output.report.result = "drive prefix missing";
    return kExitUnavailable;
  }
  InstallationStatus found;
  if (options.files && !findRemovableInstallation(options, surroundings, output, found)) {
    return kExitNotInstalled;
  }
  NoEventPump events;
  RunEnvironment run(surroundings, messages, events);
  output.report.logFile = run.log().path();
  int status = kExitInstalled;
  if (options.files) {
    status = uninstallFiles(options, console, run, found, output);
  } else {
    bool removed = uninstallClient(
        messages,
        {surroundings.prefix, surroundings.autostartDir, surroundings.earlierAutostartDirs},
        run.wine(), events, run.log());
    output.report.result = removed ? "removed" : "not removed";
    status = removed ? kExitInstalled : kExitNotInstalled;
  }
  if (run.wine().leftOutNoted()) output.printer.notice(kCaptionNotice, kWineLeftOut);
  output.printer.notice(kLogCaption, run.log().path().string());
  return status;
}

int status(const CliOptions& options, const CliEnvironment& environment, CommandOutput& output) {
  const RunSurroundings surroundings = runSurroundings(options, environment);
  const InstallationStatus found =
      examineInstallation(installationPlaces(surroundings), options.installFolder);
  for (const auto& [caption, text] : statusLines(found)) output.printer.notice(caption, text);
  CommandReport& report = output.report;
  report.kind = found.kind;
  report.installFolder = found.installFolder;
  report.nativeFolder = found.nativeFolder;
  report.logFile = found.lastLog;
  report.stagingLeftovers = found.stagingLeftovers;
  report.status = found;
  switch (found.state()) {
    case InstallationState::Complete:
      report.result = "complete";
      return kExitInstalled;
    case InstallationState::None:
      report.result = "none";
      return kExitNotInstalled;
    case InstallationState::Damaged:
      report.result = "damaged";
      return kExitIncomplete;
  }
  return kExitNotInstalled;
}

// Install and uninstall, under the window's single-instance lock.
int runLocked(const CliOptions& options, const CliEnvironment& environment,
              const CliConsole& console, CommandOutput& output) {
  std::optional<std::string> password;
  if (options.command == CliCommand::Install)
    password = readPassword(options, environment, console);
  InstanceLock lock(environment.run.lockFile);
  if (const std::optional<std::string> refusal = takeInstanceLock(lock)) {
    output.printer.error(kCaptionProgram, *refusal);
    output.report.result = *refusal == kAlreadyRunning ? "another instance is running"
                                                       : "the single-instance lock cannot be had";
    return kExitUnavailable;
  }
  // A stop signal ends the run at its next point, with the Wine call it waits for stopped and
  // the log complete; the status then says which signal, as a shell reports one.
  StopSignals stopSignals;
  int status = kExitNotInstalled;
  try {
    status = options.command == CliCommand::Install
                 ? install(options, environment, password, output)
                 : uninstall(options, environment, console, output);
  } catch (const Failure& failure) {
    output.printer.error(kCaptionError, failure.what());
    output.report.result = "failed";
  }
  return stopSignalCaught() != 0 ? kExitBySignal + stopSignalCaught() : status;
}

const char* commandWord(CliCommand command) {
  switch (command) {
    case CliCommand::Install:
      return "install";
    case CliCommand::Uninstall:
      return "uninstall";
    case CliCommand::Status:
      return "status";
    default:
      return "";
  }
}

// Whether the command's Wine steps ran, and if not, why: Wine is there but was not needed (or
// the run did not reach its steps), is left out on purpose (WINE=none), or is not there.
const char* wineWord(bool ran, const WineLookup& lookup) {
  if (ran) return "ran";
  if (lookup.wine) return "skipped";
  const char* chosen = std::getenv("WINE");
  return chosen != nullptr && std::string(chosen) == kNoWine ? "skipped" : "missing";
}

// Install, uninstall and status: prints what they say, and the JSON result when asked for.
int runCommand(const CliOptions& options, const CliEnvironment& environment,
               const CliConsole& console) {
  // The progress line goes where the messages go when they are read (standard error), only while
  // that is a terminal or when asked for.
  const bool errorsOnTerminal = ::isatty(::fileno(console.err)) == 1;
  std::optional<TerminalProgress> progress;
  if (options.command == CliCommand::Install &&
      (options.progress || (errorsOnTerminal && !options.quiet))) {
    progress.emplace(console.err, errorsOnTerminal);
  }
  ConsolePrinter printer(options.json ? console.err : console.out, console.err, options.quiet,
                         progress ? &*progress : nullptr);
  CommandReport report;
  report.command = commandWord(options.command);
  report.kind = options.kind;
  report.prefix = runSurroundings(options, environment).prefix;
  CommandOutput output{printer, progress ? &*progress : nullptr, report};
  report.exitStatus = options.command == CliCommand::Status
                          ? status(options, environment, output)
                          : runLocked(options, environment, console, output);
  printer.clearProgress();
  report.errors = printer.errorsPrinted();
  report.message = printer.lastMessage();
  report.wine = wineWord(report.wineStepsRan, environment.run.wine);
  if (options.json) {
    std::fputs(reportJson(report).c_str(), console.out);
    std::fflush(console.out);
  }
  return report.exitStatus;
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

namespace {

// The command the arguments name, carried out; its exit status.
int runCliCommand(const std::vector<std::string>& arguments, const CliEnvironment& environment,
                  const CliConsole& console) {
  try {
    if (const FileCheckCommand command = fileCheckCommand(arguments))
      return command(arguments, environment, console);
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
      case CliCommand::Status:
        return runCommand(options, environment, console);
    }
  } catch (const UsageError& error) {
    printLine(console.err, kUsageCaption, error.what());
    std::fputs(usageText().c_str(), console.err);
  }
  return kExitUsage;
}

}  // namespace

int runCli(const std::vector<std::string>& arguments, const CliEnvironment& environment,
           const CliConsole& console) {
  const int status = runCliCommand(arguments, environment, console);
  // What could not be written (a full disk, a closed standard output) is not taken for success:
  // whoever reads the output would find nothing, or half of it.
  errno = 0;
  const bool flushed = std::fflush(console.out) == 0;
  const int reason = errno != 0 ? errno : EIO;
  if (flushed && std::ferror(console.out) == 0) return status;
  printLine(console.err, kCaptionError, kOutputUnwritable + systemErrorText(reason));
  return status == kExitInstalled ? kExitOutputFailed : status;
}

}  // namespace norvel
