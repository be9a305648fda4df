#include "cli/uninstall_command.h"

#include <unistd.h>

#include "gate/installation_gate.h"
#include "install/protected_places.h"
#include "install/startup.h"
#include "platform/drive_map.h"
#include "system/uninstall.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kNoBackupWithoutFiles[] = "--no-backup 只能与 --files 一起使用";
constexpr const char kDirWithoutFiles[] = "uninstall 的 --dir 只能与 --files 一起使用";

constexpr const char kNothingInstalled[] = "没有找到已安装的文件传输系统。";
constexpr const char kRemovalRefusedStart[] = "不能删除文件夹 ";
constexpr const char kRemovalRefusedEnd[] = "：这里不会是安装文件夹。";
constexpr const char kNotInstallation[] = "：其中没有 setupath.txt，不是安装文件夹。";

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
  return found.state() == InstallationState::None && !found.runValue && found.loginEntry.empty() &&
         found.stagingLeftovers.empty();
}

// What `uninstall --files` works on; gives false, after its message, when it is in a place no
// installation may be in.
bool findRemovableInstallation(const CliOptions& options, const RunSurroundings& surroundings,
                               CommandContext& context, GuardedInstallation& guarded) {
  guarded = findInstallation(installationPlaces(surroundings), options.installFolder);
  const InstallationStatus& found = guarded.status;
  CommandReport& report = context.report;
  report.kind = found.kind;
  report.installFolder = found.installFolder;
  report.nativeFolder = found.nativeFolder;
  report.stagingLeftovers = found.stagingLeftovers;
  if (guarded.refused()) {
    context.printer.error(kCaptionError, guarded.refusal);
    report.result = "refused";
    return false;
  }
  if (!found.folderExists || nothingInstalled(found)) return true;
  // Only a folder that an installation marked as its own is emptied: setupath.txt, or the mark of
  // a run that did not finish.
  const bool installation = found.installPathFile || found.incompleteMark;
  const DriveMap drives(surroundings.prefix);
  const LinuxFileSystem files(drives);
  if (installation && removablePlace(found, surroundings, files)) return true;
  context.printer.error(kCaptionError, kRemovalRefusedStart + found.installFolder +
                                           (installation ? kRemovalRefusedEnd : kNotInstallation));
  report.result = "refused";
  return false;
}

// What plain uninstall touches (the prefix's registry store, the login entry folders) may be
// used; gives false, after the gate's refusal, when another user controls one of them.
bool startEntriesMayBeRemoved(const RunSurroundings& surroundings, CommandContext& context) {
  const std::optional<std::string> refusal = startEntriesRefusal(surroundings);
  if (!refusal) return true;
  context.printer.error(kCaptionError, *refusal);
  context.report.result = "refused";
  return false;
}

int uninstallFiles(const CliOptions& options, const CliConsole& console, RunEnvironment& run,
                   const GuardedInstallation& guarded, CommandContext& context) {
  const InstallationStatus& found = guarded.status;
  CommandReport& report = context.report;
  const RunSurroundings& surroundings = run.surroundings();
  if (nothingInstalled(found)) {
    run.log().info("uninstall: nothing installed in " + found.installFolder);
    context.printer.message(kCaptionNotice, kNothingInstalled);
    report.result = "nothing installed";
    return kExitOk;
  }
  // Without --yes the question is put to the user at the terminal, and refused without one.
  std::FILE* terminal = ::isatty(::fileno(console.in)) ? console.in : nullptr;
  ConsoleMessageBox messages(context.printer, options.yes, terminal);
  UninstallServices services{messages,   run.files(),  run.commands(),
                             run.wine(), run.events(), run.log()};
  const InstalledFiles installed{found.installFolder,
                                 found.nativeFolder,
                                 found.folderExists,
                                 found.kind,
                                 options.noBackup ? fs::path() : surroundings.logFile.parent_path(),
                                 guarded.folder.get(),
                                 guarded.parent.get(),
                                 guarded.leftoverNames};
  const FilesUninstall done =
      uninstallWithFiles(services, autostartPlaces(surroundings), installed);
  report.failedSteps = done.failures;
  report.filesRemoved = done.folderRemoved;
  report.backupArchive = done.backupArchive;
  report.wineStepsRan = done.wineStepsRan;
  if (!done.mountPoint.empty()) {
    report.result = "refused";
    return kExitNotDone;
  }
  if (!done.confirmed || done.backupFailed) {
    report.result = done.confirmed ? "backup failed" : "declined";
    return kExitNotDone;
  }
  report.result = done.failures.empty() ? "removed" : "removed with failed steps";
  return done.failures.empty() ? kExitOk : kExitIncomplete;
}

}  // namespace

void checkUninstallOptions(const CliOptions& options) {
  if (options.noBackup && !options.files) throw UsageError(kNoBackupWithoutFiles);
  if (options.installFolder && !options.files) throw UsageError(kDirWithoutFiles);
}

int runUninstallCommand(const CliOptions& options, CommandContext& context) {
  const CliEnvironment& environment = context.environment;
  ConsoleMessageBox messages(context.printer, options.yes);
  // Checked before the log is opened: a prefix that is not there, or a folder that may not be
  // removed, ends the command with nothing made anywhere.
  const RunSurroundings surroundings = runSurroundings(options, environment);
  if (!checkPrefixExists(messages, surroundings.prefix)) {
    context.report.result = "drive prefix missing";
    return kExitUnavailable;
  }
  GuardedInstallation found;
  if (options.files && !findRemovableInstallation(options, surroundings, context, found)) {
    return kExitNotDone;
  }
  if (!options.files && !startEntriesMayBeRemoved(surroundings, context)) return kExitNotDone;
  NoEventPump events;
  RunEnvironment run(surroundings, events);
  context.report.logFile = run.log().path();
  int status = kExitOk;
  if (options.files) {
    status = uninstallFiles(options, context.console, run, found, context);
  } else {
    bool removed =
        uninstallClient(messages, autostartPlaces(surroundings), run.wine(), events, run.log());
    context.report.result = removed ? "removed" : "not removed";
    status = removed ? kExitOk : kExitNotDone;
  }
  if (run.wine().leftOutNoted()) context.printer.notice(kCaptionNotice, kWineLeftOut);
  context.printer.notice(kLogCaption, run.log().path().string());
  return status;
}

}  // namespace norvel
