#include "install/run.h"

#include <initializer_list>

#include "config/account_file.h"
#include "config/administrator_account.h"
#include "config/client_database.h"
#include "config/install_path_file.h"
#include "config/station_table.h"
#include "config/unit_name.h"
#include "install/check_settings.h"
#include "install/closing_messages.h"
#include "install/install_folder.h"
#include "install/package_copy.h"
#include "install/package_root.h"
#include "install/package_scan.h"
#include "install/prepare_folder.h"
#include "install/staging_folder.h"
#include "install/storable_settings.h"
#include "platform/drive_map.h"
#include "system/autostart.h"
#include "system/component_registration.h"

namespace norvel {
namespace {

constexpr const char kSummaryStart[] = "安装未能全部完成，以下步骤失败：";
constexpr const char kSummaryMore[] = "……";
constexpr const char kSummaryLog[] = "详细情况见安装日志：";
constexpr const char kStepsNotRunStart[] = "……（本阶段其余 ";
constexpr const char kStepsNotRunEnd[] = " 个步骤未执行）";
constexpr const char kStoppedStart[] = "安装已停止：";
constexpr const char kFolderKeptStart[] = "文件夹 ";
constexpr const char kFolderKeptEnd[] = " 保持安装前的状态。";
constexpr size_t kSummaryLines = 10;

// Every message of the run goes to the log with its answer before the run reads the answer.
class LoggingMessageBox : public MessageBox {
 public:
  LoggingMessageBox(MessageBox& shown, InstallLog& log) : shown_(shown), log_(log) {}
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override {
    log_.info("message: " + caption + ": " + text.masked());
    MessageAnswer answer = shown_.show(text, buttons, caption);
    log_.info("answer: " + answerName(answer));
    return answer;
  }

 private:
  static std::string answerName(MessageAnswer answer) {
    switch (answer) {
      case MessageAnswer::Yes:
        return "yes";
      case MessageAnswer::No:
        return "no";
      default:
        return "ok";
    }
  }
  MessageBox& shown_;
  InstallLog& log_;
};

// One failed step as a person reads it: where, what, and why.
std::string failureLine(const FailedStep& failure) {
  return failure.stage + "：" + failure.action + "：" + failure.reason;
}

// A run that ended early without a message of its own still says why: the failure that ended it.
std::string stoppedText(const FailedStep& failure) {
  return kStoppedStart + failureLine(failure);
}

std::string summaryText(const RunContext& run) {
  std::string text = kSummaryStart;
  const auto& failures = run.steps.failures();
  for (size_t i = 0; i < failures.size() && i < kSummaryLines; ++i) {
    const FailedStep& failure = failures[i];
    text += "\n" + failureLine(failure);
    if (failure.stepsNotRun > 0)
      text += kStepsNotRunStart + std::to_string(failure.stepsNotRun) + kStepsNotRunEnd;
  }
  if (failures.size() > kSummaryLines) text += std::string("\n") + kSummaryMore;
  std::string logPath = run.services.log.path().string();
  text += "\n" + std::string(kSummaryLog) + (logPath.empty() ? "-" : windowsForm(logPath));
  return text;
}

// A stage with the name the log gives it.
struct NamedStage {
  const char* name;
  StageOutcome (*run)(RunContext&);
};

// Runs the stages in order, logging each as it begins, until one stops the run.
StageOutcome runStages(RunContext& run, std::initializer_list<NamedStage> stages) {
  for (const NamedStage& stage : stages) {
    run.services.log.info(std::string("stage: ") + stage.name);
    StageOutcome outcome = stage.run(run);
    if (outcome.stops()) return outcome;
  }
  return StageOutcome::goOn();
}

// The kind's own stages that write into the new installation before it takes its place, and the
// install path file.
StageOutcome runStagedSettings(RunContext& run) {
  if (run.isClient()) {
    StageOutcome outcome = runStages(run, {{"client database", writeClientDatabase}});
    if (outcome.stops()) return outcome;
  }
  if (run.isServer()) {
    StageOutcome outcome = runStages(run, {{"station table", writeStationTable},
                                           {"administrator account", writeAdministratorAccount},
                                           {"unit name", writeUnitName},
                                           {"account file", writeAccountFile}});
    if (outcome.stops()) return outcome;
  }
  return runStages(run, {{"install path file", writeInstallPathFile}});
}

// The kind's closing message, then the stages of both kinds, in the installation's place.
StageOutcome runClosingStages(RunContext& run) {
  if (run.isClient()) {
    StageOutcome outcome = runStages(run, {{"client closing message", finishClientInstallation}});
    if (outcome.stops()) return outcome;
  }
  if (run.isServer()) {
    StageOutcome outcome = runStages(run, {{"server closing message", finishServerInstallation}});
    if (outcome.stops()) return outcome;
  }
  return runStages(run, {{"install path file", showInstallPathFile},
                         {"autostart", registerAutostart},
                         {"component registration", registerComponents}});
}

RunResult runAllStages(RunContext& run) {
  run.processPendingEvents();
  StageOutcome outcome = runStages(run, {{"install folder", readInstallPath},
                                         {"check settings", CheckSettings},
                                         {"check storable settings", CheckStorableSettings},
                                         {"package folder", findPackageRoot},
                                         {"scan package", ScanPackage},
                                         {"prepare install folder", PrepareInstallFolder},
                                         {"copy package", CopyPackage}});
  if (!outcome.stops()) outcome = runStagedSettings(run);
  if (!outcome.stops()) outcome = runStages(run, {{"put in place", putInstallationInPlace}});
  if (!outcome.stops()) outcome = runClosingStages(run);
  if (!outcome.stops()) {
    run.services.log.info("stage: remove replaced installation");
    removeReplacedInstallation(run);
  }
  run.services.wine.finish(run.services.events);
  if (outcome.stops()) return *outcome.stopWith;
  // After a failed step the folder keeps its mark: it holds what this run made, and the next run
  // replaces it without asking.
  if (run.steps.failures().empty()) finishInstallFolder(run);
  return run.steps.failures().empty() ? RunResult::Completed : RunResult::CompletedWithFailures;
}

}  // namespace

const char* resultName(RunResult result) {
  switch (result) {
    case RunResult::Completed:
      return "completed";
    case RunResult::CompletedWithFailures:
      return "completed with failed steps";
    case RunResult::Refused:
      return "refused";
    case RunResult::Declined:
      return "declined";
    case RunResult::PackageMissing:
      return "package folder missing";
    case RunResult::Stopped:
      return "stopped by a failed step";
    case RunResult::RolledBack:
      return "rolled back: the install folder was left as it was";
    case RunResult::Ended:
      return "program ended during the run";
    case RunResult::Busy:
      return "a run is already in progress";
  }
  return "";
}

RunResult RunInstallation(const RunSettings& settings, RunFrontEnd& frontEnd, RunServices& services,
                          RunRecord* record) {
  InstallLog& log = services.log;
  log.info(std::string("run started: kind ") + kindCode(settings.kind) + ", drive prefix " +
           services.prefix.string() + ", package " + services.programFolder);
  LoggingMessageBox messages(frontEnd, log);
  RunContext run{settings, frontEnd, services, StepRecorder(log), messages};
  services.wine.setBootNotice([&frontEnd] { frontEnd.setStatusText(kPreparingWine); });

  RunResult result;
  try {
    result = runAllStages(run);
    // Only a run that went through every stage has a summary: one that ended early did not
    // install, and is not worded as a partial installation.
    if (result == RunResult::CompletedWithFailures) {
      messages.show(summaryText(run), MessageButtons::OkCritical, kCaptionError);
    } else if (result == RunResult::RolledBack) {
      messages.show(summaryText(run) + "\n" + kFolderKeptStart + run.InstallPath + kFolderKeptEnd,
                    MessageButtons::OkCritical, kCaptionError);
    } else if (result == RunResult::Stopped && !run.failureShown && !run.steps.failures().empty()) {
      messages.show(stoppedText(run.steps.failures().back()), MessageButtons::OkCritical,
                    kCaptionError);
    }
  } catch (const ProgramEnding&) {
    // The install folder is as it was before the exchange, or holds the new installation after
    // it: what the staging folder holds either way is not wanted.
    discardStagingFolder(run);
    result = RunResult::Ended;
  }
  services.wine.setBootNotice(nullptr);
  log.info(std::string("run result: ") + resultName(result));
  if (record != nullptr) *record = {run.InstallPath, run.steps.failures()};
  return result;
}

}  // namespace norvel
