#include "install/prepare_folder.h"

#include <cstdlib>
#include <system_error>

#include "install/install_folder.h"
#include "install/protected_places.h"
#include "install/staging_folder.h"
#include "install/startup.h"
#include "platform/drive_map.h"
#include "platform/mount_points.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kRefusedStart[] = "不能安装到文件夹 ";
constexpr const char kRefusedEnd[] = "，请选择其他文件夹。";
constexpr const char kAskStart[] = "文件夹 ";
constexpr const char kAskEnd[] = " 已存在，其中的所有文件将被删除。是否继续？";
constexpr const char kIncompleteMarkText[] =
    "norvel-setup: an installation into this folder has begun and not finished.";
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
      kInstallFolderStage, "创建 " + incompleteMarkPath(run.InstallPath),
      [&] { run.services.files.writeTextLines(mark, {kIncompleteMarkText}, run.newFileMode()); });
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
  if (files.entryType(run.stagingFolder) != fs::file_type::not_found) {
    files.removeFolder(run.stagingFolder);
    run.services.log.warning("removed what an ended run left: " + run.stagingFolder);
  }
}

// Refuses an install folder, prefix or log folder below a folder that another user may change.
bool refusedForOthers(RunContext& run, const std::vector<fs::path>& places) {
  for (const auto& place : places) {
    if (place.empty()) continue;
    if (auto open = folderOthersMayChange(place)) {
      run.refuse(cannotInstallHere(*open));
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
  std::uintmax_t needed = 0;     // what the package takes
  std::uintmax_t available = 0;  // what the install folder's file system has free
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

// "磁盘空间不足：需要 <n> MB，可用 <m> MB。": the need rounded up, what is free rounded down, so
// that the numbers shown never make a refused package look as if it fitted.
std::string noRoomMessage(std::uintmax_t needed, std::uintmax_t available) {
  return kNoRoomStart + std::to_string(wholeMegabytes(needed, true)) + kNoRoomMiddle +
         std::to_string(wholeMegabytes(available, false)) + kNoRoomEnd;
}

// Forgets the staging folder's name when the preparation ends without having made the folder
// (every refusal, every No, every failure before it is made): what the run discards later must be
// something this run made.
class StagingFolderClaim {
 public:
  explicit StagingFolderClaim(RunContext& run) : run_(run) {}
  ~StagingFolderClaim() {
    if (!made_) run_.stagingFolder.clear();
  }
  StagingFolderClaim(const StagingFolderClaim&) = delete;
  StagingFolderClaim& operator=(const StagingFolderClaim&) = delete;
  void made() { made_ = true; }

 private:
  RunContext& run_;
  bool made_ = false;
};

// The install folder's place, refused before anything is touched: a protected place, a folder
// with no name to put the staging folder beside, a folder below one that others may change, or
// one holding a mount point. Names the staging folder and the aside folder on the way.
StageOutcome checkPlace(RunContext& run, const fs::path& native, std::string& aside) {
  if (!ProtectedPlaces(placesOf(run)).allow(native) ||
      !besideInstallFolder(run.InstallPath, kStagingSuffix, run.stagingFolder) ||
      !besideInstallFolder(run.InstallPath, kAsideSuffix, aside)) {
    run.services.log.info("protected place: " + native.string());
    return run.refuse(kRefusedStart + run.InstallPath + kRefusedEnd);
  }
  if (refusedForOthers(run, {native.parent_path(), run.services.prefix}) ||
      refusedForMountPoints(run, {run.InstallPath, run.stagingFolder, aside})) {
    return StageOutcome::stop(RunResult::Refused);
  }
  return StageOutcome::goOn();
}

// Clears what an ended run left, then looks at what the install folder holds and at the room on
// its disk. False, after the failed step, when either could not be looked at.
bool examineFolder(RunContext& run, const std::string& aside, FolderFindings& found) {
  FileSystem& files = run.services.files;
  const bool examined = run.steps.run(kInstallFolderStage, "检查 " + run.InstallPath, [&] {
    clearLeftovers(run, aside);
    found.type = files.entryType(run.InstallPath);
    if (found.type != fs::file_type::directory) return;
    found.empty = files.folderIsEmpty(run.InstallPath);
    if (found.empty) return;
    found.earlier = isEarlierInstallation(run);
    found.otherKind = hasOwnFile(files, otherKindDatabase(run));
  });
  return examined && run.steps.run(kInstallFolderStage, "检查磁盘空间", [&] {
    // What the scan found to copy: the package is not walked a second time.
    found.needed = run.listing.totalBytes;
    found.available = files.freeBytes(run.InstallPath);
  });
}

// Every check has passed and the user has agreed: only now is the drive prefix made, so that a
// refused or declined run leaves none behind.
StageOutcome makeDrivePrefix(RunContext& run) {
  try {
    run.services.files.makeDriveLayout();
  } catch (const Failure& failure) {
    return run.refuse(prefixUnusableMessage(run.services.prefix, failure.what()));
  }
  return StageOutcome::goOn();
}

// The new installation is laid out beside the old one, which stays as it is until the new one is
// complete and takes its place in one step. False after the failed step.
bool makeStagingFolder(RunContext& run) {
  FileSystem& files = run.services.files;
  const std::string parent = run.stagingFolder.substr(0, run.stagingFolder.find_last_of('\\'));
  return run.steps.run(kInstallFolderStage, "创建 " + run.InstallPath, [&] {
    files.makeFolders(parent);
    files.makeNewFolder(run.stagingFolder);
    files.holdFolder(run.stagingFolder);
  });
}

}  // namespace

std::string cannotInstallHere(const fs::path& folder) {
  return othersMayChangeReason(windowsForm(folder.string())) + kCannotInstallHere;
}

StageOutcome PrepareInstallFolder(RunContext& run) {
  fs::path native;
  if (!run.steps.run(kInstallFolderStage, "检查 " + run.InstallPath,
                     [&] { native = run.services.files.nativePath(run.InstallPath); })) {
    return refuseFolder(run);
  }
  StagingFolderClaim staging(run);
  std::string aside;
  if (StageOutcome place = checkPlace(run, native, aside); place.stops()) return place;
  FolderFindings found;
  // Without a sound answer the folder is left alone: replacing it could destroy anything.
  if (!examineFolder(run, aside, found)) return refuseFolder(run);
  if (found.needed > found.available)
    return run.refuse(noRoomMessage(found.needed, found.available));
  run.replacesFolder = !found.empty;
  if (run.replacesFolder && !agreedToReplace(run, found)) {
    return StageOutcome::stop(RunResult::Declined);
  }
  if (StageOutcome prefix = makeDrivePrefix(run); prefix.stops()) return prefix;
  if (!makeStagingFolder(run)) return StageOutcome::stop(RunResult::RolledBack);
  staging.made();
  run.stagedInstallation = run.stagingFolder;
  markIncomplete(run);
  return StageOutcome::goOn();
}

}  // namespace norvel
