#include <cstdlib>
#include <system_error>

#include "install/protected_places.h"
#include "install/stages.h"
#include "install/startup.h"
#include "platform/drive_map.h"
#include "platform/system_folders.h"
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

bool hasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// The native path, or an empty one for a path on no drive.
fs::path nativeOrNothing(const FileSystem& files, const std::string& path) {
  try {
    return files.nativePath(path);
  } catch (const Failure&) {
    return {};
  }
}

// The run's real places, for the decision which folders an installation may empty.
RunPlaces placesOf(const RunContext& run) {
  const RunServices& services = run.services;
  RunPlaces places;
  places.packageFolder = nativeOrNothing(services.files, services.programFolder);
  if (!places.packageFolder.empty()) {
    places.packageFolders = {places.packageFolder / kServerPackageFolder,
                             places.packageFolder / kClientPackageFolder};
  }
  places.prefix = services.prefix;
  // Without a drive c: there is no c:\windows to keep either.
  places.driveC = nativeOrNothing(services.files, "c:");
  places.driveTops = services.files.driveTops();
  places.logFolder = services.log.path().parent_path();
  places.lockFolder = services.lockFolder;
  places.autostartFolder = services.autostartDir;
  places.homeFolders = userHomeFolders();
  return places;
}

std::string incompleteMarkPath(const RunContext& run) {
  return joinWindowsPath(run.InstallPath, kIncompleteMark);
}

bool isEarlierInstallation(RunContext& run) {
  FileSystem& files = run.services.files;
  return !files.matchFiles(run.InstallPath + "\\setupath.txt").empty() ||
         files.fileExists(incompleteMarkPath(run));
}

// Refuses the install folder, before anything was touched, for the reason the last step failed.
StageOutcome refuseFolder(RunContext& run) {
  return run.refuse(kRefusedStart + run.InstallPath + "（" + run.steps.failures().back().reason +
                    "）" + kRefusedEnd);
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
  if (run.isClient()) run.PackageRoot = joinWindowsPath(folder, kClientPackageFolder);
  if (run.isServer()) run.PackageRoot = joinWindowsPath(folder, kServerPackageFolder);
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
  if (!resolvedPath) return refuseFolder(run);
  if (hasControlCharacter(run.InstallPath) || !ProtectedPlaces(placesOf(run)).allow(native)) {
    run.services.log.info("protected place: " + native.string());
    return run.refuse(kRefusedStart + run.InstallPath + kRefusedEnd);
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
  if (!tested) return refuseFolder(run);

  if (exists && !empty) {
    if (!earlier &&
        run.messages.show(kAskStart + run.InstallPath + kAskEnd, MessageButtons::YesNoDefaultNo,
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
