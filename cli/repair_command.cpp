#include <unistd.h>

#include "cli/json_writer.h"
#include "cli/options.h"
#include "cli/verify_command.h"
#include "install/manifest_check.h"
#include "install/repair.h"
#include "install/startup.h"
#include "platform/failure.h"
#include "platform/instance_lock.h"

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

// What one repair did, for the JSON result.
struct RepairReport {
  std::string result = "no installation";
  fs::path package;
  fs::path log;
  RepairOutcome outcome;
};

std::string repairJson(int status, const CheckedInstallation& found, const RepairReport& report,
                       const ConsolePrinter& printer) {
  JsonWriter json;
  beginInstallationJson(json, "repair", status, found);
  json.textOrNull("package", report.package.string()).textOrNull("log_file", report.log.string());
  json.key("result").value(report.result);
  json.key("restored").beginArray();
  for (const std::string& path : report.outcome.restored) json.value(path);
  json.endArray().key("not_restored").beginArray();
  for (const UnrestoredFile& file : report.outcome.failed) {
    json.beginObject().key("file").value(file.path).key("reason").value(file.reason).endObject();
  }
  json.endArray().key("data").beginObject();
  static const std::vector<FileDifference> kNone;
  writeDifferences(json, found.check ? found.check->data : kNone);
  json.endObject();
  return endJson(json, printer);
}

// Asks before anything is changed; --yes answers for the user, else the terminal does, else No.
bool confirmed(const FileCheckOptions& options, const CliConsole& console, ConsolePrinter& printer,
               size_t count) {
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
  RepairSource source{package / kindFolderName(kind), nullptr};
  std::error_code error;
  if (!fs::is_directory(source.kindFolder, error))
    throw Failure(kPackageMissingStart + source.kindFolder.string() + kPackageMissingEnd);
  manifest = readPackageManifest(package);
  if (manifest) source.manifest = manifest->section(kindFolderName(kind));
  log.info(source.manifest != nullptr
               ? "repair: package checked against " + (package / kManifestFileName).string()
               : "repair: package has no manifest; each file is checked against the installation's "
                 "record");
  return source;
}

int repairFound(const FileCheckOptions& options, const CliEnvironment& environment,
                const CliConsole& console, ConsolePrinter& printer,
                const CheckedInstallation& found, RepairReport& report) {
  const std::vector<std::string> restore = found.check->toRestore();
  for (const FileDifference& difference : found.check->program) {
    if (difference.change == FileChange::Added)
      printer.notice(kCaptionKept,
                     shownPath(found.installFolder, difference.path) + "（" + kAddedKept + "）");
  }
  if (restore.empty()) {
    report.result = "nothing to repair";
    printer.message(kCaptionRepair, kNothingToRepair);
    return kExitOk;
  }
  for (const std::string& path : restore)
    printer.notice(kCaptionRestore, shownPath(found.installFolder, path));
  if (!confirmed(options, console, printer, restore.size())) {
    report.result = "declined";
    return kExitNotDone;
  }
  report.log = options.log ? givenPath(environment, *options.log) : environment.run.logFile;
  InstallLog log(report.log);
  log.info("repair of " + found.installFolder + " from " + report.package.string());
  std::optional<Manifest> manifest;
  const RepairSource source = repairSource(report.package, found.check->kind, manifest, log);
  report.outcome = repairInstallation(found.nativeFolder, *found.check, source, log);
  for (const std::string& path : report.outcome.restored)
    printer.notice(kCaptionRestored, shownPath(found.installFolder, path));
  for (const UnrestoredFile& file : report.outcome.failed)
    printer.error(kCaptionNotRestored,
                  shownPath(found.installFolder, file.path) + kReasonSeparator + file.reason);
  std::string text = kRepairedStart + std::to_string(report.outcome.restored.size()) + kRepairedEnd;
  if (!report.outcome.failed.empty())
    text += std::to_string(report.outcome.failed.size()) + kPartlyRepairedEnd;
  printer.message(kCaptionRepair, text);
  printer.notice(kLogCaption, report.log.string());
  report.result = report.outcome.failed.empty() ? "repaired" : "repaired in part";
  return report.outcome.failed.empty() ? kExitOk : kExitNotDone;
}

}  // namespace

int runRepairCommand(const std::vector<std::string>& arguments, const CliEnvironment& environment,
                     const CliConsole& console) {
  const FileCheckOptions options =
      parseFileCheckOptions(arguments, {.installation = true, .repairs = true});
  ConsolePrinter printer(options.json ? console.err : console.out, console.err, options.quiet);
  RepairReport report;
  report.package = choosePackageFolder(environment.run.programFolder, options.package,
                                       environment.workingFolder);
  CheckedInstallation found;
  int status = kExitIncomplete;
  InstanceLock lock(environment.run.lockFile);
  if (const std::optional<std::string> refusal = takeInstanceLock(lock)) {
    printer.error(kCaptionProgram, *refusal);
    report.result = "another instance is running";
    status = kExitUnavailable;
  } else {
    found = findCheckedInstallation(options, environment);
    try {
      if (found.check) {
        status = repairFound(options, environment, console, printer, found, report);
      } else {
        printer.error(kCaptionError, found.refusal);
      }
    } catch (const Failure& failure) {
      printer.error(kCaptionError, failure.what());
      report.result = "failed";
      status = kExitNotDone;
    }
  }
  if (options.json) std::fputs(repairJson(status, found, report, printer).c_str(), console.out);
  return status;
}

}  // namespace norvel
