/*
 * Carries out the status command: it finds the installation among the run's places, or at the
 * folder given with --dir, and prints its status lines. It then copies what it found into the
 * report and maps the installation's state to the exit status.
 */
#include "cli/status_command.h"

#include "gate/installation_gate.h"

namespace norvel {

int runStatusCommand(const CliOptions& options, CommandContext& context) {
  const CliEnvironment& environment = context.environment;
  const RunSurroundings surroundings = runSurroundings(options, environment);
  const GuardedInstallation guarded =
      findInstallation(installationPlaces(surroundings), options.installFolder);
  const InstallationStatus& found = guarded.status;
  // A refused lookup records only the folder and "refused", prints the reason and gives
  // kExitNotDone.
  if (guarded.refused()) {
    context.report.installFolder = found.installFolder;
    context.report.result = "refused";
    context.printer.error(kCaptionError, guarded.refusal);
    return kExitNotDone;
  }
  for (const auto& [caption, text] : statusLines(found)) context.printer.notice(caption, text);
  CommandReport& report = context.report;
  report.kind = found.kind;
  report.installFolder = found.installFolder;
  report.nativeFolder = found.nativeFolder;
  report.logFile = found.lastLog;
  report.stagingLeftovers = found.stagingLeftovers;
  report.status = found;
  // Complete gives kExitOk, None gives kExitNotDone and Damaged gives kExitIncomplete; the return
  // after the switch covers a value that no case names.
  switch (found.state()) {
    case InstallationState::Complete:
      report.result = "complete";
      return kExitOk;
    case InstallationState::None:
      report.result = "none";
      return kExitNotDone;
    case InstallationState::Damaged:
      report.result = "damaged";
      return kExitIncomplete;
  }
  return kExitNotDone;
}

}  // namespace norvel
