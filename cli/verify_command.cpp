/*
 * Finds an installation through the installation gate, compares it with its record, prints what
 * differs with a summary, and builds the JSON result of verify; the header declares these helpers
 * for repair too. findCheckedInstallation yields a CheckedInstallation. runVerifyCommand hands it
 * to reportFound and then either to refuseUnchecked or to printDifferences and summary. verifyJson
 * reads only the report that reportFound filled. The JSON helpers must run in the order
 * beginInstallationJson, the members, endJson, because the first opens the object that the last
 * closes.
 */
#include "cli/verify_command.h"

#include "cli/json_writer.h"
#include "cli/options.h"
#include "gate/installation_gate.h"
#include "platform/drive_map.h"
#include "platform/failure.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kNothingInstalled[] = "没有找到已安装的文件传输系统。";
constexpr const char kAsInstalledStart[] = "安装完好：";
constexpr const char kAsInstalledMiddle[] = " 中的 ";
constexpr const char kAsInstalledEnd[] = " 个文件与安装时相同。";
constexpr const char kDamagedStart[] = "安装与安装时不同：";
constexpr const char kDamagedChanged[] = " 个程序文件已更改，";
constexpr const char kDamagedMissing[] = " 个缺少，";
constexpr const char kDamagedAdded[] = " 个多出。";
constexpr const char kRepairAdvice[] = "可用 norvel-setup repair 从安装包恢复。";
constexpr const char kCaptionResult[] = "检查结果";
constexpr const char kCaptionUnfinished[] = "未完成的安装标记";
constexpr const char kYes[] = "有";
constexpr const char kUnfinishedStart[] = "安装未完成：";
constexpr const char kUnfinishedEnd[] =
    " 中的程序文件与安装时相同，但上一次安装没有完成。可用 norvel-setup repair 完成它。";

// The words for one kind of change: the caption for a program file, the caption for a data file,
// and the name of its JSON array.
struct ChangeWords {
  const char* program;
  const char* data;
  const char* json;
};

ChangeWords wordsOf(FileChange change) {
  switch (change) {
    case FileChange::Changed:
      return {"已更改的程序文件", "已更改的数据文件", "changed"};
    case FileChange::Missing:
      return {"缺少的程序文件", "缺少的数据文件", "missing"};
    case FileChange::Added:
      return {"多出的文件", "新增的数据文件", "added"};
  }
  // Reached only by a FileChange value that none of the cases names; the words are then empty.
  return {"", "", ""};
}

size_t countOf(const std::vector<FileDifference>& differences, FileChange change) {
  size_t count = 0;
  // The comparison adds as 0 or 1, so the sum is the number of differences of that kind.
  for (const FileDifference& difference : differences) count += difference.change == change;
  return count;
}

std::string summary(const CheckedInstallation& found) {
  const InstallationCheck& check = *found.check;
  // The unfinished case is tested first, so files that match while the mark is still there read as
  // unfinished rather than whole.
  if (found.unfinished && check.asInstalled()) {
    return kUnfinishedStart + found.installFolder + kUnfinishedEnd;
  }
  if (check.asInstalled()) {
    return kAsInstalledStart + found.installFolder + kAsInstalledMiddle +
           std::to_string(check.filesChecked) + kAsInstalledEnd;
  }
  // Only program differences are counted; data differences never enter the summary. Example: 2
  // changed, 0 missing and 1 added give "安装与安装时不同：2 个程序文件已更改，0 个缺少，1 个多出。".
  std::string text = kDamagedStart + std::to_string(countOf(check.program, FileChange::Changed)) +
                     kDamagedChanged + std::to_string(countOf(check.program, FileChange::Missing)) +
                     kDamagedMissing + std::to_string(countOf(check.program, FileChange::Added)) +
                     kDamagedAdded;
  // The repair advice is added only when the check names files to restore.
  if (!check.toRestore().empty()) text += kRepairAdvice;
  return text;
}

}  // namespace

int refuseUnchecked(CommandContext& context, const CheckedInstallation& found) {
  context.report.result = found.placeRefused ? "refused" : "no installation";
  context.printer.error(kCaptionError, found.refusal);
  // A refused place gives kExitNotDone (1); no installation, or a check that failed, gives
  // kExitIncomplete (3).
  return found.placeRefused ? kExitNotDone : kExitIncomplete;
}

void beginInstallationJson(JsonWriter& json, const CommandReport& report) {
  json.beginObject()
      .key("command")
      .value(report.command)
      .key("exit_status")
      .value(report.exitStatus);
  json.key("kind");
  // Without a check the kind is null, so a run that found nothing still gives a complete object.
  if (report.check) {
    json.value(kindWord(report.check->kind));
  } else {
    json.null();
  }
  json.textOrNull("install_folder", report.installFolder)
      .textOrNull("install_folder_native", report.nativeFolder.string());
}

void writeDataDifferences(JsonWriter& json, const CommandReport& report) {
  // A static empty list gives the conditional something to bind a reference to; the "data" object
  // then holds three empty arrays.
  static const std::vector<FileDifference> kNone;
  json.key("data").beginObject();
  writeDifferences(json, report.check ? report.check->data : kNone);
  json.endObject();
}

std::string endJson(JsonWriter& json, const CommandReport& report) {
  json.key("message").value(report.message);
  json.key("errors").beginArray();
  for (const std::string& error : report.errors) json.value(error);
  json.endArray().endObject();
  return json.text() + "\n";
}

std::string verifyJson(const CommandReport& report) {
  JsonWriter json;
  beginInstallationJson(json, report);
  json.key("result").value(report.result);
  json.key("files_checked")
      .value(static_cast<std::int64_t>(report.check ? report.check->filesChecked : 0));
  static const std::vector<FileDifference> kNone;
  writeDifferences(json, report.check ? report.check->program : kNone);
  writeDataDifferences(json, report);
  return endJson(json, report);
}

CheckedInstallation findCheckedInstallation(const CliOptions& options,
                                            const CliEnvironment& environment) {
  GuardedInstallation guarded = findInstallation(
      installationPlaces(runSurroundings(options, environment)), options.installFolder);
  const InstallationStatus& status = guarded.status;
  CheckedInstallation found;
  found.installFolder = status.installFolder;
  found.nativeFolder = status.nativeFolder;
  if (guarded.refused()) {
    found.refusal = guarded.refusal;
    found.placeRefused = true;
    return found;
  }
  // A folder the gate did not open, or state None, counts as nothing installed; placeRefused stays
  // false, so refuseUnchecked gives 3.
  if (!guarded.folder.valid() || status.state() == InstallationState::None) {
    found.refusal = kNothingInstalled;
    return found;
  }
  found.unfinished = status.incompleteMark;
  // The open folder moves into the result, and the check reads through it; guarded.folder is empty
  // afterwards.
  found.folder = std::move(guarded.folder);
  try {
    found.check = checkInstallation(found.folder.get(), status.nativeFolder);
  } catch (const Failure& failure) {
    // A failed check leaves check empty, so runVerifyCommand refuses with this folder-and-reason
    // text.
    found.refusal = status.installFolder + kReasonSeparator + failure.what();
  }
  return found;
}

void reportFound(CommandReport& report, const CheckedInstallation& found) {
  report.installFolder = found.installFolder;
  report.nativeFolder = found.nativeFolder;
  report.check = found.check;
  if (found.check) report.kind = found.check->kind;
}

std::string shownPath(const std::string& installFolder, const std::string& path) {
  std::string windows = path;
  // Example: "bin/a.dll" becomes "bin\a.dll" before it is joined below the install folder.
  for (char& c : windows) c = c == '/' ? '\\' : c;
  return joinWindowsPath(installFolder, windows);
}

void printDifferences(ConsolePrinter& printer, const CheckedInstallation& found) {
  for (const FileDifference& difference : found.check->program)
    printer.notice(wordsOf(difference.change).program,
                   shownPath(found.installFolder, difference.path));
  for (const FileDifference& difference : found.check->data)
    printer.notice(wordsOf(difference.change).data,
                   shownPath(found.installFolder, difference.path));
}

void writeDifferences(JsonWriter& json, const std::vector<FileDifference>& differences) {
  // The arrays always come in this order, and each is written even when it is empty.
  for (FileChange change : {FileChange::Changed, FileChange::Missing, FileChange::Added}) {
    json.key(wordsOf(change).json).beginArray();
    for (const FileDifference& difference : differences) {
      if (difference.change == change) json.value(difference.path);
    }
    json.endArray();
  }
}

int runVerifyCommand(const CliOptions& options, CommandContext& context) {
  ConsolePrinter& printer = context.printer;
  const CheckedInstallation found = findCheckedInstallation(options, context.environment);
  reportFound(context.report, found);
  if (!found.check) return refuseUnchecked(context, found);
  printDifferences(printer, found);
  // Whole needs both matching files and no unfinished mark; either failing gives exit status 1.
  const bool whole = found.check->asInstalled() && !found.unfinished;
  if (found.unfinished) printer.error(kCaptionUnfinished, kYes);
  printer.message(kCaptionResult, summary(found), !whole);
  // Matching files with the unfinished mark give "unfinished"; any difference gives "differs".
  context.report.result = whole                        ? "as installed"
                          : found.check->asInstalled() ? "unfinished"
                                                       : "differs";
  return whole ? kExitOk : kExitNotDone;
}

}  // namespace norvel
