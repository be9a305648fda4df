#include "cli/install_command.h"

#include <system_error>

#include "gate/installation_gate.h"
#include "install/defaults_file.h"
#include "install/startup.h"
#include "platform/drive_map.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kNeedKind[] = "install 需要 --kind client 或 --kind server";
constexpr const char kTwoPasswordSources[] = "--password-file 与 --password-stdin 只能选一个";
constexpr const char kAutostartServerOnly[] = "--no-autostart 只用于服务器安装，客户机总是自启动";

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

// The run's settings as the window's start-up and its user would give them: the window's own
// texts, then the defaults file when there is one, then what the command line gives. Throws
// Failure for an unusable defaults file.
RunSettings commandSettings(const CliOptions& options, const std::optional<std::string>& password,
                            const std::optional<fs::path>& defaultsFolder) {
  RunSettings settings;
  if (defaultsFolder) loadDefaultsFile(settings, *defaultsFolder);
  for (const auto& [box, text] : options.boxes) settings.setText(box, text);
  if (password) settings.setText(SettingBox::Password, *password);
  settings.kind = *options.kind;
  if (options.noAutostart)
    settings.setCheckState(CheckBox::ServerStartAtLogin, CheckState::Cleared);
  return settings;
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

}  // namespace

int exitStatusFor(RunResult result) {
  switch (result) {
    case RunResult::Completed:
      return kExitOk;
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
      return kExitNotDone;
  }
  return kExitNotDone;
}

void checkInstallOptions(const CliOptions& options) {
  if (!options.kind) throw UsageError(kNeedKind);
  if (options.passwordFile && options.passwordFromStdin) throw UsageError(kTwoPasswordSources);
  if (options.noAutostart && options.kind != InstallationKind::Server) {
    throw UsageError(kAutostartServerOnly);
  }
}

int runInstallCommand(const CliOptions& options, CommandContext& context) {
  const CliEnvironment& environment = context.environment;
  const RunSurroundings surroundings = runSurroundings(options, environment);
  const std::optional<fs::path> defaultsFolder =
      findDefaultsFolder(environment, surroundings.programFolder);
  // The drive prefix is made by the run once every check has passed: a refused run makes none.
  const RunSettings settings = commandSettings(options, context.password, defaultsFolder);
  // Judged before the log is opened: a refused installation writes nothing anywhere.
  if (auto refusal = installRefusal(surroundings, settings.trimmed(SettingBox::InstallFolder))) {
    context.printer.error(kCaptionError, *refusal);
    context.report.result = resultName(RunResult::Refused);
    return exitStatusFor(RunResult::Refused);
  }

  NoEventPump events;
  ConsoleMessageBox messages(context.printer, options.yes);
  ConsoleFrontEnd progress(context.progress, messages);
  // A log that cannot be written ends the command before anything is done.
  RunEnvironment run(surroundings, events);
  context.report.logFile = run.log().path();
  ConsoleCommandRunner commands(run.nativeCommands(), run.files(), context.printer);
  run.useCommands(commands);
  logDefaultsFile(run.log(), environment, surroundings.programFolder, defaultsFolder);
  RunRecord record;
  RunResult result = RunInstallation(settings, progress, run.services(), &record);
  if (run.wine().leftOutNoted()) context.printer.notice(kCaptionNotice, kWineLeftOut);
  context.printer.notice(kLogCaption, run.log().path().string());

  CommandReport& report = context.report;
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

}  // namespace norvel
