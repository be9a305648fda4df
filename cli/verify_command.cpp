#include "cli/verify_command.h"

#include "cli/installation_status.h"
#include "cli/json_writer.h"
#include "cli/options.h"
#include "platform/drive_map.h"
#include "platform/failure.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kUnknownOption[] = "未知选项：";
constexpr const char kMissingValue[] = "选项缺少值：";
constexpr const char kOneFolder[] = "manifest 只接受一个安装包文件夹";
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
  return {"", "", ""};
}

size_t countOf(const std::vector<FileDifference>& differences, FileChange change) {
  size_t count = 0;
  for (const FileDifference& difference : differences) count += difference.change == change;
  return count;
}

std::string summary(const CheckedInstallation& found) {
  const InstallationCheck& check = *found.check;
  if (check.asInstalled()) {
    return kAsInstalledStart + found.installFolder + kAsInstalledMiddle +
           std::to_string(check.filesChecked) + kAsInstalledEnd;
  }
  std::string text = kDamagedStart + std::to_string(countOf(check.program, FileChange::Changed)) +
                     kDamagedChanged + std::to_string(countOf(check.program, FileChange::Missing)) +
                     kDamagedMissing + std::to_string(countOf(check.program, FileChange::Added)) +
                     kDamagedAdded;
  if (!check.toRestore().empty()) text += kRepairAdvice;
  return text;
}

}  // namespace

fs::path givenPath(const CliEnvironment& environment, const fs::path& path) {
  return path.is_absolute() ? path : environment.workingFolder / path;
}

void beginInstallationJson(JsonWriter& json, const char* command, int status,
                           const CheckedInstallation& found) {
  json.beginObject().key("command").value(command).key("exit_status").value(status);
  json.key("kind");
  if (found.check) {
    json.value(kindWord(found.check->kind));
  } else {
    json.null();
  }
  json.textOrNull("install_folder", found.installFolder)
      .textOrNull("install_folder_native", found.nativeFolder.string());
}

std::string endJson(JsonWriter& json, const ConsolePrinter& printer) {
  json.key("message").value(printer.lastMessage());
  json.key("errors").beginArray();
  for (const std::string& error : printer.errorsPrinted()) json.value(error);
  json.endArray().endObject();
  return json.text() + "\n";
}

namespace {

std::string verifyJson(int status, const CheckedInstallation& found,
                       const ConsolePrinter& printer) {
  JsonWriter json;
  beginInstallationJson(json, "verify", status, found);
  json.key("result").value(!found.check                 ? "no installation"
                           : found.check->asInstalled() ? "as installed"
                                                        : "differs");
  json.key("files_checked")
      .value(static_cast<std::int64_t>(found.check ? found.check->filesChecked : 0));
  static const std::vector<FileDifference> kNone;
  writeDifferences(json, found.check ? found.check->program : kNone);
  json.key("data").beginObject();
  writeDifferences(json, found.check ? found.check->data : kNone);
  json.endObject();
  return endJson(json, printer);
}

}  // namespace

FileCheckCommand fileCheckCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return nullptr;
  if (arguments.front() == "manifest") return runManifestCommand;
  if (arguments.front() == "verify") return runVerifyCommand;
  if (arguments.front() == "repair") return runRepairCommand;
  return nullptr;
}

FileCheckOptions parseFileCheckOptions(const std::vector<std::string>& arguments,
                                       FileCheckOptionSet accepted) {
  FileCheckOptions options;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0)
        throw UsageError(kMissingValue + option);
      return arguments[++i];
    };
    if (option == "--json") {
      options.json = true;
    } else if (option == "--quiet") {
      options.quiet = true;
    } else if (accepted.installation && option == "--prefix") {
      options.prefix = value();
    } else if (accepted.installation && option == "--dir") {
      options.installFolder = value();
    } else if (accepted.repairs && option == "--package") {
      options.package = value();
    } else if (accepted.repairs && option == "--log") {
      options.log = value();
    } else if (accepted.repairs && option == "--yes") {
      options.yes = true;
    } else if (accepted.folder && option.rfind("-", 0) != 0) {
      if (options.folder) throw UsageError(kOneFolder);
      options.folder = option;
    } else {
      throw UsageError(kUnknownOption + option.substr(0, option.find('=')));
    }
  }
  return options;
}

CheckedInstallation findCheckedInstallation(const FileCheckOptions& options,
                                            const CliEnvironment& environment) {
  const RunSurroundings& run = environment.run;
  const fs::path prefix = options.prefix ? givenPath(environment, *options.prefix) : run.prefix;
  const InstallationStatus status = examineInstallation(
      {prefix, run.autostartDir, run.logFile.parent_path()}, options.installFolder);
  CheckedInstallation found{status.installFolder, status.nativeFolder, std::nullopt, ""};
  if (!status.folderExists || status.state() == InstallationState::None) {
    found.refusal = kNothingInstalled;
    return found;
  }
  try {
    found.check = checkInstallation(status.nativeFolder);
  } catch (const Failure& failure) {
    found.refusal = status.installFolder + kReasonSeparator + failure.what();
  }
  return found;
}

std::string shownPath(const std::string& installFolder, const std::string& path) {
  std::string windows = path;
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
  for (FileChange change : {FileChange::Changed, FileChange::Missing, FileChange::Added}) {
    json.key(wordsOf(change).json).beginArray();
    for (const FileDifference& difference : differences) {
      if (difference.change == change) json.value(difference.path);
    }
    json.endArray();
  }
}

int runVerifyCommand(const std::vector<std::string>& arguments, const CliEnvironment& environment,
                     const CliConsole& console) {
  const FileCheckOptions options = parseFileCheckOptions(arguments, {.installation = true});
  ConsolePrinter printer(options.json ? console.err : console.out, console.err, options.quiet);
  const CheckedInstallation found = findCheckedInstallation(options, environment);
  int status = kExitIncomplete;
  if (!found.check) {
    printer.error(kCaptionError, found.refusal);
  } else {
    printDifferences(printer, found);
    printer.message(kCaptionResult, summary(found), !found.check->asInstalled());
    status = found.check->asInstalled() ? kExitOk : kExitNotDone;
  }
  if (options.json) std::fputs(verifyJson(status, found, printer).c_str(), console.out);
  return status;
}

}  // namespace norvel
