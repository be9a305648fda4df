#include "cli/unattended.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "cli/command_context.h"
#include "cli/command_table.h"
#include "cli/password_input.h"
#include "cli/window_start.h"
#include "install/startup.h"
#include "platform/failure.h"
#include "platform/instance_lock.h"
#include "platform/stop_signals.h"

namespace norvel {
namespace {

constexpr const char kOutputUnwritable[] = "无法写出到标准输出：";

// Says that standard output could not be written, and why (a full disk as "磁盘已满"); the error is
// then taken as told. Gives the status to end with: 5 where it would have been 0.
int outputFailed(const CliConsole& console, int reason, int status) {
  printLine(console.err, kCaptionError,
            kOutputUnwritable + placeErrorText(reason != 0 ? reason : EIO));
  std::clearerr(console.out);
  return status == kExitOk ? kExitOutputFailed : status;
}

constexpr const char kProgramName[] = "norvel-setup";
constexpr const char kUsageCaption[] = "用法错误";

// The body of a command that changes the installation, under the window's single-instance lock.
int runLocked(const CommandEntry& entry, const CliOptions& options, CommandContext& context) {
  InstanceLock lock(context.environment.run.lockFile);
  if (const std::optional<std::string> refusal = takeInstanceLock(lock)) {
    context.printer.error(kCaptionProgram, *refusal);
    context.report.result = *refusal == kAlreadyRunning ? "another instance is running"
                                                        : "the single-instance lock cannot be had";
    return kExitUnavailable;
  }
  // A stop signal ends the run at its next point, with the Wine call it waits for stopped and
  // the log complete; the status then says which signal, as a shell reports one.
  StopSignals stopSignals;
  int status = kExitNotDone;
  try {
    status = entry.body(options, context);
  } catch (const Failure& failure) {
    context.printer.error(kCaptionError, failure.what());
    context.report.result = "failed";
  }
  return stopSignalCaught() != 0 ? kExitBySignal + stopSignalCaught() : status;
}

// Whether the command's Wine steps ran, and if not, why: Wine is there but was not needed (or
// the run did not reach its steps), is left out on purpose (WINE=none), or is not there.
const char* wineWord(bool ran, const WineLookup& lookup) {
  if (ran) return "ran";
  if (lookup.wine) return "skipped";
  const char* chosen = std::getenv("WINE");
  return chosen != nullptr && std::string(chosen) == kNoWineValue ? "skipped" : "missing";
}

// A command of the table: readies what it needs, runs its body, prints what it says, and the
// JSON result when asked for.
int runCommand(const CommandEntry& entry, const CliOptions& options,
               const CliEnvironment& environment, const CliConsole& console) {
  // The progress line goes where the messages go when they are read (standard error), only while
  // that is a terminal or when asked for.
  const bool errorsOnTerminal = ::isatty(::fileno(console.err)) == 1;
  std::optional<TerminalProgress> progress;
  if (entry.showsProgress && (options.progress || (errorsOnTerminal && !options.quiet))) {
    progress.emplace(console.err, errorsOnTerminal);
  }
  // The messages give standard output up to a JSON result only.
  const bool writesJson = options.json && entry.json != nullptr;
  ConsolePrinter printer(writesJson ? console.err : console.out, console.err, options.quiet,
                         progress ? &*progress : nullptr);
  CommandReport report;
  report.command = entry.word;
  report.kind = options.kind;
  const RunSurroundings surroundings = runSurroundings(options, environment);
  report.prefix = surroundings.prefix;
  report.packageFolder = surroundings.programFolder;
  std::optional<std::string> password;
  if (entry.readsPassword) password = readPassword(options, environment, console);
  CommandContext context{environment, console, printer, progress ? &*progress : nullptr,
                         report,      password};
  report.exitStatus =
      entry.takesLock ? runLocked(entry, options, context) : entry.body(options, context);
  printer.clearProgress();
  report.errors = printer.errorsPrinted();
  report.message = printer.lastMessage();
  report.wine = wineWord(report.wineStepsRan, environment.run.wine);
  if (writesJson) {
    errno = 0;
    if (std::fputs(entry.json(report).c_str(), console.out) == EOF ||
        std::fflush(console.out) != 0) {
      return outputFailed(console, errno, report.exitStatus);
    }
  }
  return report.exitStatus;
}

// The command the arguments name, carried out; its exit status.
int runCliCommand(const std::vector<std::string>& arguments, const CliEnvironment& environment,
                  const CliConsole& console) {
  try {
    CliOptions options = parseCommandLine(arguments);
    if (const CommandEntry* entry = findCommand(options.command))
      return runCommand(*entry, options, environment, console);
    if (options.command.empty()) return startWindow(options.package, environment, console);
    if (options.command == kHelpWord) std::fputs(helpText().c_str(), console.out);
    if (options.command == kVersionWord)
      std::fprintf(console.out, "%s %s\n", kProgramName, NORVEL_VERSION);
    return kExitOk;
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
  if (flushed && std::ferror(console.out) == 0) return status;
  return outputFailed(console, errno, status);
}

}  // namespace norvel
