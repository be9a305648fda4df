#include <cstdlib>
#include <system_error>

#include "install/stages.h"
#include "install/startup.h"
#include "platform/drive_map.h"
#include "platform/text_encoding.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kStage[] = "准备安装文件夹";
constexpr const char kNeedInstallFolder[] = "请确定安装文件夹.";
constexpr const char kFolderEmptied[] = "程序已删除该文件夹下所有文件。";
constexpr const char kPackageMissingStart[] = "安装包文件夹 ";
constexpr const char kPackageMissingEnd[] = " 不存在，无法安装。";
constexpr const char kRefusedStart[] = "不能安装到文件夹 ";
constexpr const char kRefusedEnd[] = "，请选择其他文件夹。";
constexpr const char kAskStart[] = "文件夹 ";
constexpr const char kAskEnd[] = " 已存在，其中的所有文件将被删除。是否继续？";
constexpr const char kRemovalFailedStart[] = "未能删除文件夹 ";
constexpr const char kRemovalFailedMiddle[] = " 中的全部文件：";
constexpr const char kIncompleteMark[] = ".norvel-setup-incomplete";
constexpr const char kIncompleteMarkText[] =
    "norvel-setup: an installation into this folder has begun and not finished.";

constexpr const char* kSystemFolders[] = {
    "/",     "/bin",  "/boot", "/dev",  "/etc", "/home", "/lib", "/lib32", "/lib64", "/opt",
    "/proc", "/root", "/run",  "/sbin", "/srv", "/sys",  "/tmp", "/usr",   "/var"};

fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : result;
}

bool hasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Folders that are never emptied: the top of any drive, the system's own top-level folders and
// the user's home folder. Compared after links are resolved, so c:\..\ or a link cannot slip by.
bool isProtectedFolder(const RunContext& run, const fs::path& native) {
  fs::path folder = resolved(native);
  for (const auto& top : run.services.files.driveTops()) {
    if (folder == top) return true;
  }
  for (const char* system : kSystemFolders) {
    if (folder == resolved(system)) return true;
  }
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' && folder == resolved(home);
}

std::string incompleteMarkPath(const RunContext& run) {
  return run.InstallPath + "\\" + kIncompleteMark;
}

bool isEarlierInstallation(RunContext& run) {
  FileSystem& files = run.services.files;
  return !files.matchFiles(run.InstallPath + "\\setupath.txt").empty() ||
         files.fileExists(incompleteMarkPath(run));
}

void markIncomplete(RunContext& run) {
  std::string mark = incompleteMarkPath(run);
  run.steps.run(kStage, "创建 " + mark, [&] {
    run.services.files.writeTextLines(mark, {kIncompleteMarkText}, WriteMode::Replace);
  });
}

// Empties the folder through the removal command and waits for it. Gives false, after its
// message, when the folder could not be emptied.
bool emptyFolder(RunContext& run) {
  if (!run.startCommand(kStage, removalCommand(run.InstallPath), WindowStyle::Hidden)) {
    run.messages.show(kRemovalFailedStart + run.InstallPath + kRemovalFailedMiddle +
                          run.steps.failures().back().reason,
                      MessageButtons::OkCritical, kCaptionError);
    run.failureShown = true;
    return false;
  }
  run.messages.show(kFolderEmptied, MessageButtons::OkOnly, kCaptionNotice);
  return true;
}

}  // namespace

StageOutcome readInstallPath(RunContext& run) {
  std::string path = trimSetting(run.form.text(SettingBox::InstallFolder));
  if (path.empty()) {
    run.messages.show(kNeedInstallFolder, MessageButtons::OkOnly, kCaptionError);
    return StageOutcome::stop(RunResult::Refused);
  }
  if (path.back() == '\\') path.pop_back();
  run.InstallPath = path;
  run.services.log.info("install folder: " + run.InstallPath);
  return StageOutcome::goOn();
}

StageOutcome findPackageRoot(RunContext& run) {
  const std::string folder = windowsForm(run.services.programFolder);
  if (run.isClient()) run.PackageRoot = folder + "\\" + kClientPackageFolder;
  if (run.isServer()) run.PackageRoot = folder + "\\" + kServerPackageFolder;
  bool present = false;
  run.steps.run(kStage, "检查安装包 " + run.PackageRoot,
                [&] { present = run.services.files.folderExists(run.PackageRoot); });
  if (!present) {
    run.messages.show(kPackageMissingStart + run.PackageRoot + kPackageMissingEnd,
                      MessageButtons::OkCritical, kCaptionError);
  }
  return present ? StageOutcome::goOn() : StageOutcome::stop(RunResult::PackageMissing);
}

StageOutcome PrepareInstallFolder(RunContext& run) {
  FileSystem& files = run.services.files;
  fs::path native;
  bool resolvedPath = run.steps.run(kStage, "检查 " + run.InstallPath,
                                    [&] { native = files.nativePath(run.InstallPath); });
  if (!resolvedPath) return StageOutcome::stop(RunResult::Stopped);
  if (hasControlCharacter(run.InstallPath) || isProtectedFolder(run, native)) {
    run.messages.show(kRefusedStart + run.InstallPath + kRefusedEnd, MessageButtons::OkCritical,
                      kCaptionError);
    return StageOutcome::stop(RunResult::Refused);
  }

  bool exists = false;
  bool empty = true;
  bool earlier = false;
  bool tested = run.steps.run(kStage, "检查 " + run.InstallPath, [&] {
    exists = files.folderExists(run.InstallPath);
    if (exists) empty = files.folderIsEmpty(run.InstallPath);
    if (exists && !empty) earlier = isEarlierInstallation(run);
  });
  // Without a sound answer the folder is left alone: emptying it could destroy anything.
  if (!tested) return StageOutcome::stop(RunResult::Stopped);

  if (exists && !empty) {
    if (!earlier && run.messages.show(kAskStart + run.InstallPath + kAskEnd, MessageButtons::YesNo,
                                      kCaptionNotice) != MessageAnswer::Yes) {
      return StageOutcome::stop(RunResult::Declined);
    }
    // Marked before the emptying, which removes hidden entries last: a run ended part way
    // through leaves either the mark or an empty folder.
    markIncomplete(run);
    if (!emptyFolder(run)) return StageOutcome::stop(RunResult::Stopped);
  }
  if (run.steps.run(kStage, "创建 " + run.InstallPath,
                    [&] { files.makeFolders(run.InstallPath); })) {
    markIncomplete(run);
  }
  return StageOutcome::goOn();
}

void finishInstallFolder(RunContext& run) {
  std::string mark = incompleteMarkPath(run);
  run.steps.run(kStage, "删除 " + mark, [&] {
    if (run.services.files.fileExists(mark)) run.services.files.deleteFile(mark);
  });
}

}  // namespace norvel
