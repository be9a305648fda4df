/*
 * Registers the controls in the install folder through Wine, starting one command each, and first
 * decides whether Wine can load them at all. wineCanLoadControls turns each command's path into a
 * native path, hands the files to Wine and asks it for a reason to refuse. On a refusal it records
 * the reason and marks Wine refused, so later Wine steps are skipped. registerComponents then
 * starts the commands in order, checking for an end request before each one.
 */
#include "system/component_registration.h"

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "platform/failure.h"

namespace norvel {
namespace {

constexpr char kStage[] = "组件注册";
constexpr char kCheckWine[] = "检查 Wine";
constexpr char kRegistering[] = "正在注册控件 ";
constexpr char kStepOf[] = "/";
constexpr char kEllipsis[] = " …";
constexpr size_t kControlCount = std::size(kControlFiles);

std::string startAction(const Command& command) {
  return "启动 " + command.text();
}

std::vector<Command> registrationCommands(const RunContext& run) {
  std::vector<Command> commands;
  for (const char* controlFile : kControlFiles)
    commands.push_back(registrationCommand(joinWindowsPath(run.InstallPath, controlFile)));
  return commands;
}

// The registrations not started, named in the log; the run then ends.
[[noreturn]] void endRun(RunContext& run, const std::vector<Command>& commands, size_t from) {
  // Every registration from the interrupted one onward is logged as not run before ProgramEnding
  // ends the run.
  for (size_t i = from; i < commands.size(); ++i)
    run.steps.recordNotRun(kStage, startAction(commands[i]));
  throw ProgramEnding{};
}

}  // namespace

bool wineCanLoadControls(RunContext& run, const std::string& stage) {
  Wine& wine = run.services.wine;
  // Once Wine is refused, later callers get false and the reason is not recorded again.
  if (wine.refused()) return false;
  std::vector<std::filesystem::path> files;
  for (const Command& command : registrationCommands(run)) {
    try {
      // A path that cannot be converted is left out of the check rather than counted as a refusal.
      files.push_back(run.services.files.nativePath(command.path));
    } catch (const Failure&) {
      // The registration of that file then fails with its own reason.
    }
  }
  wine.expectWindowsFiles(files);
  const std::string refusal = wine.cannotRun(files);
  if (refusal.empty()) return true;
  run.steps.record(stage, kCheckWine, refusal);
  wine.refuse();
  return false;
}

StageOutcome registerComponents(RunContext& run) {
  const std::vector<Command> commands = registrationCommands(run);
  // When Wine is unused or absent, the check is skipped and the commands are started as they are.
  if (run.services.wine.used() && run.services.wine.present() &&
      !wineCanLoadControls(run, kStage)) {
    // On a refusal, each command is counted as not run against the recorded check failure, and the
    // run goes on to the next stage.
    for (const Command& command : commands) run.steps.recordNotRun(kStage, startAction(command));
    return StageOutcome::goOn();
  }
  for (size_t i = 0; i < kControlCount; ++i) {
    // The window was closed (or a stop signal came) during a registration: what is left is
    // not started.
    if (run.services.events.endRequested()) endRun(run, commands, i);
    // For the third control, the status shows 3/6.
    run.frontEnd.setStatusText(kRegistering + std::to_string(i + 1) + kStepOf +
                               std::to_string(kControlCount) + kEllipsis);
    run.startCommand(kStage, commands[i], WindowStyle::Hidden);
  }
  // An end request during the last command leaves nothing unstarted: from equals the count, so
  // endRun only ends the run.
  if (run.services.events.endRequested()) endRun(run, commands, kControlCount);
  return StageOutcome::goOn();
}

}  // namespace norvel
