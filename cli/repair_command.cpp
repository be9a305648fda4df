/*
 * Carries out the repair command. It finds and checks the installation, names the added files it
 * keeps and the files it will restore, and asks before changing anything. It then restores changed
 * and missing program files from the package's kind folder and reports the outcome, also as JSON
 * through repairJson. Control runs runRepairCommand, repairFound, restoreFiles, then repairSource
 * and repairInstallation, with the CommandReport in the context collecting what the JSON shows.
 * When the run succeeds and the installation carried an unfinished mark, that mark is removed
 * last.
 */
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "cli/json_writer.h"
#include "cli/options.h"
#include "cli/verify_command.h"
#include "install/manifest_check.h"
#include "install/repair.h"
#include "install/startup.h"
#include "platform/entry_access.h"
#include "platform/failure.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kCaptionRepair[] = "修复";
constexpr const char kCaptionRestore[] = "将恢复";
constexpr const char kCaptionRestored[] = "已恢复";
constexpr const char kCaptionNotRestored[] = "未能恢复";
constexpr const char kCaptionKept[] = "保留不变";
constexpr const char kNothingToRepair[] = "没有需要恢复的程序文件。";
constexpr const char kQuestionStart[] = "将从安装包恢复以上 ";
constexpr const char kQuestionEnd[] = " 个程序文件，数据文件和设置保持不变。是否继续？";
constexpr const char kRepairedStart[] = "已恢复 ";
constexpr const char kRepairedEnd[] = " 个程序文件，数据文件和设置保持不变。";
constexpr const char kPartlyRepairedEnd[] = " 个程序文件未能恢复，安装仍不完整。";
constexpr const char kPackageMissingStart[] = "安装包文件夹 ";
constexpr const char kPackageMissingEnd[] = " 不存在，无法修复。";
constexpr const char kAddedKept[] = "多出的文件不是安装的一部分，修复不删除它";
constexpr const char kLogCaption[] = "日志";
constexpr const char kMarkRemoved[] = "已删除未完成的安装标记，安装已完成。";

// Asks before anything is changed; --yes answers for the user, else the terminal does, else No.
bool confirmed(const CliOptions& options, const CliConsole& console, ConsolePrinter& printer,
               size_t count) {
  // Only an interactive standard input is offered as the answering terminal; piped input is passed
  // as null.
  std::FILE* terminal = ::isatty(::fileno(console.in)) ? console.in : nullptr;
  ConsoleMessageBox messages(printer, options.yes, terminal);
  const std::string question = kQuestionStart + std::to_string(count) + kQuestionEnd;
  return messages.show(MessageText(question), MessageButtons::YesNo, kCaptionRepair) ==
         MessageAnswer::Yes;
}

// The kind's folder of the package and its manifest's section; throws Failure when the folder is
// not there or the manifest cannot be read.
RepairSource repairSource(const fs::path& package, InstallationKind kind,
                          std::optional<Manifest>& manifest, InstallLog& log) {
  // The manifest pointer starts null and is set only when the package has a manifest with a
  // section for this kind.
  RepairSource source{package / kindFolderName(kind), nullptr};
  std::error_code error;
  if (!fs::is_directory(source.kindFolder, error))
    throw Failure(kPackageMissingStart + source.kindFolder.string() + kPackageMissingEnd);
  // The manifest lives in the caller's optional because source.manifest points into it, so it must
  // outlive the repair that uses the source.
  manifest = readPackageManifest(package);
  if (manifest) source.manifest = manifest->section(kindFolderName(kind));
  log.info(source.manifest != nullptr
               ? "repair: package checked against " + (package / kManifestFileName).string()
               : "repair: package has no manifest; each file is checked against the installation's "
                 "record");
  return source;
}

// Restores what the person agrees to, from the package folder; gives the exit status.
int restoreFiles(const CliOptions& options, CommandContext& context,
                 const CheckedInstallation& found, const std::vector<std::string>& restore) {
  ConsolePrinter& printer = context.printer;
  CommandReport& report = context.report;
  for (const std::string& path : restore)
    printer.notice(kCaptionRestore, shownPath(found.installFolder, path));
  // Nothing is logged before the answer: a No leaves the result "declined" and the log file unset.
  if (!confirmed(options, context.console, printer, restore.size())) {
    report.result = "declined";
    return kExitNotDone;
  }
  // The log is opened only after consent, at the file the run's surroundings name, and that path
  // goes into the report.
  report.logFile = runSurroundings(options, context.environment).logFile;
  InstallLog log(report.logFile);
  log.info("repair of " + found.installFolder + " from " + report.packageFolder.string());
  std::optional<Manifest> manifest;
  const RepairSource source = repairSource(report.packageFolder, found.check->kind, manifest, log);
  // The outcome is stored in the report and read back by reference, so the printed lines and the
  // JSON show the same lists.
  report.repair =
      repairInstallation(found.folder.get(), found.nativeFolder, *found.check, source, log);
  const RepairOutcome& outcome = report.repair;
  for (const std::string& path : outcome.restored)
    printer.notice(kCaptionRestored, shownPath(found.installFolder, path));
  for (const UnrestoredFile& file : outcome.failed)
    printer.error(kCaptionNotRestored,
                  shownPath(found.installFolder, file.path) + kReasonSeparator + file.reason);
  // e.g. 4 restored and 1 failed gives the restored sentence for 4 followed by the unrestored
  // sentence for 1.
  std::string text = kRepairedStart + std::to_string(outcome.restored.size()) + kRepairedEnd;
  if (!outcome.failed.empty()) text += std::to_string(outcome.failed.size()) + kPartlyRepairedEnd;
  printer.message(kCaptionRepair, text);
  printer.notice(kLogCaption, report.logFile.string());
  // Any unrestored file makes the status kExitNotDone, which also keeps the unfinished mark in
  // place.
  report.result = outcome.failed.empty() ? "repaired" : "repaired in part";
  return outcome.failed.empty() ? kExitOk : kExitNotDone;
}

// A repair that leaves every program file as installed finishes the run that was cut off: its
// mark goes, so that status and verify call the installation whole again.
int removeUnfinishedMark(CommandContext& context, const CheckedInstallation& found) {
  const int error = removeFileAt(found.folder.get(), kIncompleteMark);
  // A mark that is already gone (ENOENT) counts as removed; any other error is printed and gives
  // kExitNotDone.
  if (error != 0 && error != ENOENT) {
    context.printer.error(kCaptionError, shownPath(found.installFolder, kIncompleteMark) +
                                             kReasonSeparator + systemErrorText(error));
    return kExitNotDone;
  }
  context.printer.notice(kCaptionRepair, kMarkRemoved);
  return kExitOk;
}

// Tells the added files it keeps, then restores the changed and missing ones.
int repairFound(const CliOptions& options, CommandContext& context,
                const CheckedInstallation& found) {
  // Added program files are only named as kept; nothing here deletes them.
  for (const FileDifference& difference : found.check->program) {
    if (difference.change == FileChange::Added)
      context.printer.notice(
          kCaptionKept, shownPath(found.installFolder, difference.path) + "（" + kAddedKept + "）");
  }
  const std::vector<std::string> restore = found.check->toRestore();
  int status = kExitOk;
  if (!restore.empty()) {
    status = restoreFiles(options, context, found, restore);
  } else {
    // With nothing to restore, no question is asked and the status stays kExitOk, so an unfinished
    // mark is still removed below.
    context.report.result = "nothing to repair";
    context.printer.message(kCaptionRepair, kNothingToRepair);
  }
  if (status == kExitOk && found.unfinished) return removeUnfinishedMark(context, found);
  return status;
}

}  // namespace

std::string repairJson(const CommandReport& report) {
  JsonWriter json;
  // Members go in this order: the installation's common members, package and log_file (null when
  // empty), result, the restored paths, not_restored objects with file and reason, then the data
  // differences; endJson closes the object.
  beginInstallationJson(json, report);
  json.textOrNull("package", report.packageFolder.string())
      .textOrNull("log_file", report.logFile.string());
  json.key("result").value(report.result);
  json.key("restored").beginArray();
  for (const std::string& path : report.repair.restored) json.value(path);
  json.endArray().key("not_restored").beginArray();
  for (const UnrestoredFile& file : report.repair.failed) {
    json.beginObject().key("file").value(file.path).key("reason").value(file.reason).endObject();
  }
  json.endArray();
  writeDataDifferences(json, report);
  return endJson(json, report);
}

// Runs under the single-instance lock; a failure ends it with its message, "failed" and status 1.
int runRepairCommand(const CliOptions& options, CommandContext& context) {
  // The finding goes into the report before any refusal, so even a run refused by refuseUnchecked
  // reports where it looked.
  const CheckedInstallation found = findCheckedInstallation(options, context.environment);
  reportFound(context.report, found);
  if (!found.check) return refuseUnchecked(context, found);
  return repairFound(options, context, found);
}

}  // namespace norvel
