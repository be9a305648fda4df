#include <cstdlib>
#include <system_error>

#include "install/protected_places.h"
#include "install/stages.h"
#include "install/startup.h"
#include "platform/drive_map.h"
#include "platform/mount_points.h"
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
constexpr const char kIncompleteMarkText[] =
    "norvel-setup: an installation into this folder has begun and not finished.";
constexpr const char kStagingSuffix[] = ".norvel-setup-new";
constexpr const char kAsideSuffix[] = ".norvel-setup-old";
constexpr const char kCannotInstallHere[] = "，不能安装到这里。";
constexpr const char kNoRoomStart[] = "磁盘空间不足：需要 ";
constexpr const char kNoRoomMiddle[] = " MB，可用 ";
constexpr const char kNoRoomEnd[] = " MB。";
constexpr const char kOtherKindStart[] = "文件夹 ";
constexpr const char kOtherServerEnd[] = " 中已有服务器的安装，其中的数据库将被删除。是否继续？";
constexpr const char kOtherClientEnd[] = " 中已有客户机的安装，其中的数据库将被删除。是否继续？";
constexpr const char kMountInsideStart[] = "不能安装到文件夹 ";
constexpr const char kMountInsideMiddle[] = "：其中的 ";
constexpr const char kMountInsideEnd[] =
    " 是挂载点。重新安装会替换整个文件夹，而挂载在那里的文件不属于它，不能随之删除或替换。"
    "请先卸载它（umount ";
constexpr const char kMountInsideAdvice[] = "），或把它移到安装文件夹之外，然后重新安装。";
constexpr const char kFolderIsMountStart[] = "不能安装到文件夹 ";
constexpr const char kFolderIsMountEnd[] =
    "：它本身是挂载点，重新安装时不能被替换。请安装到其中的一个子文件夹，或先卸载它，然后重新安装"
    "。";
constexpr std::uintmax_t kMegabyte = 1024 * 1024;

// The run's real places, for the decision which folders an installation may empty.
RunPlaces placesOf(const RunContext& run) {
  const RunServices& services = run.services;
  return placesOf(services.files, services.programFolder, services.prefix,
                  services.log.path().parent_path(), services.lockFolder, services.autostartDir);
}

std::string incompleteMarkPath(const std::string& folder) {
  return joinWindowsPath(folder, kIncompleteMark);
}

// A file that marks an installation counts only when it belongs to the caller or to root: in a
// folder that others may write, anyone could make one.
bool hasOwnFile(FileSystem& files, const std::string& path) {
  return files.fileExists(path) && files.ownedByCallerOrRoot(path);
}

bool isEarlierInstallation(RunContext& run) {
  return hasOwnFile(run.services.files, run.InstallPath + "\\setupath.txt") ||
         hasOwnFile(run.services.files, incompleteMarkPath(run.InstallPath));
}

// The database that marks an installation of the other kind than the run's.
std::string otherKindDatabase(const RunContext& run) {
  return joinWindowsPath(run.InstallPath, kindDatabase(run.isClient() ? InstallationKind::Server
                                                                      : InstallationKind::Client));
}

// Refuses the install folder, before anything was touched, for the reason the last step failed.
StageOutcome refuseFolder(RunContext& run) {
  return run.refuse(folderRefusal(run.InstallPath, run.steps.failures().back().reason));
}

void markIncomplete(RunContext& run) {
  std::string mark = incompleteMarkPath(run.targetFolder());
  run.incompleteMarkStands = run.steps.run(
      kStage, "创建 " + incompleteMarkPath(run.InstallPath),
      [&] { run.services.files.writeTextLines(mark, {kIncompleteMarkText}, run.newFileMode()); });
}

// A folder beside the install folder, in the same folder: "." + its name + suffix. False when the
// install folder has no name of its own to put beside.
bool besideInstallFolder(const std::string& installPath, const char* suffix, std::string& beside) {
  const size_t cut = installPath.find_last_of("\\/");
  std::string parent, name;
  if (cut != std::string::npos) {
    parent = installPath.substr(0, cut);
    name = installPath.substr(cut + 1);
  } else if (installPath.size() > 2 && installPath[1] == ':') {
    parent = installPath.substr(0, 2);
    name = installPath.substr(2);
  }
  if (parent.empty() || name.empty() || name == "." || name == "..") return false;
  beside = parent + "\\." + name + suffix;
  return true;
}

// Only a folder of the caller's or root's can be an installation that a run of theirs moved
// aside: in a folder others may write (such as /tmp), anyone could plant one under that name.
bool isOwnAsideFolder(FileSystem& files, const std::string& aside) {
  return files.entryType(aside) == fs::file_type::directory && files.ownedByCallerOrRoot(aside);
}

// What an earlier run that was ended the hard way left beside the install folder: a staging
// folder (a new installation not yet in place, or an old one not yet removed) goes; an old
// installation moved aside by a file system that cannot exchange folders goes back into place when
// nothing took it; one that is not the caller's or root's folder is left alone.
void clearLeftovers(RunContext& run, const std::string& aside) {
  FileSystem& files = run.services.files;
  if (files.entryType(aside) != fs::file_type::not_found && !isOwnAsideFolder(files, aside)) {
    run.services.log.warning("left alone, not an installation of this user's: " + aside);
  } else if (files.entryType(aside) != fs::file_type::not_found) {
    if (files.entryType(run.InstallPath) == fs::file_type::not_found) {
      files.renameFolder(aside, run.InstallPath);
      run.services.log.warning("restored the installation left aside by an ended run: " + aside +
                               " -> " + run.InstallPath);
    } else {
      files.removeFolder(aside);
      run.services.log.warning("removed what an ended run left: " + aside);
    }
  }
  if (files.entryType(run.StagingFolder) != fs::file_type::not_found) {
    files.removeFolder(run.StagingFolder);
    run.services.log.warning("removed what an ended run left: " + run.StagingFolder);
  }
}

// Refuses an install folder, prefix or log folder below a folder that another user may change.
bool refusedForOthers(RunContext& run, const std::vector<fs::path>& places) {
  for (const auto& place : places) {
    if (place.empty()) continue;
    if (auto open = folderOthersMayChange(place)) {
      run.refuse(othersMayChangeReason(windowsForm(open->string())) + kCannotInstallHere);
      return true;
    }
  }
  return false;
}

// Refuses a run whose install folder, or what an ended run left beside it, holds a mount point
// (or is one): the replaced installation and the leftovers are removed whole, and what is mounted
// there is not theirs to remove. Checked before anything is changed.
bool refusedForMountPoints(RunContext& run, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const fs::path native = nativePathOrNothing(run.services.files, folder);
    if (native.empty()) continue;
    const std::vector<fs::path> points = mountPointsWithin(native);
    if (points.empty()) continue;
    run.services.log.info("mount point in " + folder + ": " + points.front().string());
    std::error_code error;
    const fs::path resolved = fs::canonical(native, error);
    // Named in the form the folder was given in: c:\Install\data rather than its Linux path.
    std::string point = folder;
    for (const auto& part : points.front().lexically_relative(resolved)) {
      if (part != ".") point = joinWindowsPath(point, part.string());
    }
    if (points.front() == resolved) {
      run.refuse(kFolderIsMountStart + point + kFolderIsMountEnd);
    } else {
      run.refuse(kMountInsideStart + run.InstallPath + kMountInsideMiddle + point +
                 kMountInsideEnd + points.front().string() + kMountInsideAdvice);
    }
    return true;
  }
  return false;
}

std::uintmax_t wholeMegabytes(std::uintmax_t bytes, bool roundUp) {
  return bytes / kMegabyte + (roundUp && bytes % kMegabyte != 0 ? 1 : 0);
}

// What the install folder holds, looked at before anything is touched.
struct FolderFindings {
  fs::file_type type = fs::file_type::not_found;
  bool empty = true;
  bool earlier = false;
  bool otherKind = false;
};

// Asks before replacing what the folder holds: a folder that is no installation of this program,
// or one of the other kind, whose databases would go. No answer but Yes goes on.
bool agreedToReplace(RunContext& run, const FolderFindings& found) {
  std::string question;
  if (found.otherKind) {
    question =
        kOtherKindStart + run.InstallPath + (run.isClient() ? kOtherServerEnd : kOtherClientEnd);
  } else if (!found.earlier) {
    question = kAskStart + run.InstallPath + kAskEnd;
  } else {
    return true;
  }
  return run.messages.show(question, MessageButtons::YesNoDefaultNo, kCaptionNotice) ==
         MessageAnswer::Yes;
}

}  // namespace

std::string folderRefusal(const std::string& path, const std::string& reason) {
  return kRefusedStart + path + "（" + reason + "）" + kRefusedEnd;
}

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
  std::string aside;
  if (!ProtectedPlaces(placesOf(run)).allow(native) ||
      !besideInstallFolder(run.InstallPath, kStagingSuffix, run.StagingFolder) ||
      !besideInstallFolder(run.InstallPath, kAsideSuffix, aside)) {
    run.services.log.info("protected place: " + native.string());
    run.StagingFolder.clear();
    return run.refuse(kRefusedStart + run.InstallPath + kRefusedEnd);
  }
  if (refusedForOthers(run, {native.parent_path(), run.services.prefix}) ||
      refusedForMountPoints(run, {run.InstallPath, run.StagingFolder, aside})) {
    run.StagingFolder.clear();
    return StageOutcome::stop(RunResult::Refused);
  }

  FolderFindings found;
  std::uintmax_t needed = 0;
  std::uintmax_t available = 0;
  bool tested = run.steps.run(kStage, "检查 " + run.InstallPath, [&] {
    clearLeftovers(run, aside);
    found.type = files.entryType(run.InstallPath);
    if (found.type != fs::file_type::directory) return;
    found.empty = files.folderIsEmpty(run.InstallPath);
    if (found.empty) return;
    found.earlier = isEarlierInstallation(run);
    found.otherKind = hasOwnFile(files, otherKindDatabase(run));
  });
  tested = tested && run.steps.run(kStage, "检查磁盘空间", [&] {
    // What the scan found to copy: the package is not walked a second time.
    needed = run.listing.totalBytes;
    available = files.freeBytes(run.InstallPath);
  });
  // Without a sound answer the folder is left alone: replacing it could destroy anything.
  if (!tested) {
    run.StagingFolder.clear();
    return refuseFolder(run);
  }
  if (needed > available) {
    run.StagingFolder.clear();
    return run.refuse(kNoRoomStart + std::to_string(wholeMegabytes(needed, true)) + kNoRoomMiddle +
                      std::to_string(wholeMegabytes(available, false)) + kNoRoomEnd);
  }

  run.replacesFolder = !found.empty;
  if (run.replacesFolder) {
    if (!agreedToReplace(run, found)) {
      run.StagingFolder.clear();
      return StageOutcome::stop(RunResult::Declined);
    }
  }
  // Every check has passed and the user has agreed: only now is the drive prefix made, so that a
  // refused or declined run leaves none behind.
  try {
    files.makeDriveLayout();
  } catch (const Failure& failure) {
    run.StagingFolder.clear();
    return run.refuse(prefixUnusableMessage(run.services.prefix, failure.what()));
  }
  // The new installation is laid out beside the old one, which stays as it is until the new one
  // is complete and takes its place in one step.
  const std::string parent = run.StagingFolder.substr(0, run.StagingFolder.find_last_of('\\'));
  if (!run.steps.run(kStage, "创建 " + run.InstallPath, [&] {
        files.makeFolders(parent);
        files.makeNewFolder(run.StagingFolder);
        files.holdFolder(run.StagingFolder);
      })) {
    run.StagingFolder.clear();
    return StageOutcome::stop(RunResult::RolledBack);
  }
  run.TargetFolder = run.StagingFolder;
  markIncomplete(run);
  return StageOutcome::goOn();
}

void discardStagingFolder(RunContext& run) {
  if (run.StagingFolder.empty()) return;
  run.steps.run(kStage, "删除 " + run.StagingFolder,
                [&] { run.services.files.removeFolder(run.StagingFolder); });
  run.StagingFolder.clear();
}

StageOutcome PutInstallationInPlace(RunContext& run) {
  // An installation that could not be laid out whole never takes the place of what was there.
  if (run.replacesFolder && !run.steps.failures().empty()) {
    discardStagingFolder(run);
    return StageOutcome::stop(RunResult::RolledBack);
  }
  FileSystem& files = run.services.files;
  std::string aside;
  besideInstallFolder(run.InstallPath, kAsideSuffix, aside);
  bool replaced = false;
  if (!run.steps.run(kStage, "替换 " + run.InstallPath, [&] {
        replaced = files.swapIntoPlace(run.StagingFolder, run.InstallPath, aside);
      })) {
    discardStagingFolder(run);
    return StageOutcome::stop(RunResult::RolledBack);
  }
  run.TargetFolder.clear();
  if (!replaced) run.StagingFolder.clear();
  // Said only once it is true: a run that fails before the exchange keeps the old files, and says
  // that instead.
  if (replaced && run.replacesFolder) {
    run.messages.show(kFolderEmptied, MessageButtons::OkOnly, kCaptionNotice);
  }
  run.steps.run(kStage, "打开 " + run.InstallPath, [&] { files.holdFolder(run.InstallPath); });
  return StageOutcome::goOn();
}

void removeReplacedInstallation(RunContext& run) {
  if (run.writesToStaging()) return;
  discardStagingFolder(run);
}

void finishInstallFolder(RunContext& run) {
  std::string mark = incompleteMarkPath(run.InstallPath);
  run.steps.run(kStage, "删除 " + mark, [&] {
    if (run.services.files.fileExists(mark)) run.services.files.deleteFile(mark);
    run.incompleteMarkStands = false;
  });
}

}  // namespace norvel
