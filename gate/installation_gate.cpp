#include "gate/installation_gate.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "install/prepare_folder.h"
#include "install/staging_folder.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/folder_listing.h"
#include "platform/folder_open.h"
#include "platform/folder_trust.h"
#include "platform/text_encoding.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kNotHere[] = "，不能在这里操作。";
constexpr const char kLinkInPlaceStart[] = "安装文件夹 ";
constexpr const char kLinkInPlaceEnd[] = " 是符号连接，不能在这里操作。";

// The first of the places that someone other than the caller and root controls; empty when none.
fs::path untrustedAmong(const std::vector<fs::path>& places) {
  for (const fs::path& place : places) {
    if (place.empty()) continue;
    if (auto untrusted = folderOthersMayChange(place)) return *untrusted;
  }
  return {};
}

// The folder a Windows-form install folder sits in, natively; empty when the prefix's drives give
// it none (the run refuses such a folder in words of its own).
fs::path installFolderParent(const fs::path& prefix, std::string folder) {
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (folder.empty()) return {};
  try {
    return DriveMap(prefix).toNative(folder).parent_path();
  } catch (const Failure&) {
    return {};
  }
}

// Opens the install folder's parent along a judged way, then the install folder itself without
// following a link there.
void openInstallFolder(GuardedInstallation& found) {
  const fs::path& native = found.status.nativeFolder;
  if (native.empty() || !native.has_parent_path()) return;
  TrustedWalk walk = walkTrusted(native.parent_path());
  if (!walk.untrusted.empty()) {
    found.refusal = placeRefusal(walk.untrusted);
    return;
  }
  if (!walk.whole()) return;
  found.parent = std::move(walk.folder);
  struct stat info {};
  if (::fstatat(found.parent.get(), native.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(info.st_mode)) {
    found.refusal = kLinkInPlaceStart + found.status.installFolder + kLinkInPlaceEnd;
    return;
  }
  found.folder = openFolderAt(found.parent.get(), native.filename().c_str());
  if (found.folder.valid() && othersControl(found.folder.get())) {
    found.refusal = placeRefusal(walk.reached / native.filename());
    found.folder = FileDescriptor();
  }
}

// The staging folder and the replaced installation that an ended run left beside the install
// folder, as they stand there (a link among them is listed, never followed).
void listStagingLeftovers(GuardedInstallation& found) {
  if (!found.parent.valid()) return;
  std::vector<FolderEntry> entries;
  if (listFolder(found.parent.get(), entries) != 0) return;
  for (const char* suffix : {kStagingSuffix, kAsideSuffix}) {
    std::string beside;
    if (!besideInstallFolder(found.status.installFolder, suffix, beside)) continue;
    // Its name as the run gave it, found without regard to letter case, as the drive map does.
    const std::string name = lowerAscii(beside.substr(beside.find_last_of('\\') + 1));
    for (const FolderEntry& entry : entries) {
      if (lowerAscii(entry.name) == name) {
        found.status.stagingLeftovers.push_back(beside);
        found.leftoverNames.push_back(entry.name);
        break;
      }
    }
  }
}

}  // namespace

std::string placeRefusal(const fs::path& folder) {
  return othersMayChangeReason(windowsForm(folder.string())) + kNotHere;
}

InstallationPlaces installationPlaces(const RunSurroundings& surroundings) {
  return {surroundings.prefix, surroundings.autostartDir, surroundings.logFile.parent_path()};
}

AutostartPlaces autostartPlaces(const RunSurroundings& surroundings) {
  return {surroundings.prefix, surroundings.autostartDir, surroundings.earlierAutostartDirs};
}

fs::path untrustedPlace(const InstallationPlaces& places, const std::vector<fs::path>& further) {
  std::vector<fs::path> all = {places.prefix, places.autostartDir, places.logFolder};
  all.insert(all.end(), further.begin(), further.end());
  return untrustedAmong(all);
}

std::optional<std::string> installRefusal(const RunSurroundings& surroundings,
                                          const std::string& installFolder) {
  const fs::path untrusted = untrustedPlace(
      installationPlaces(surroundings), {installFolderParent(surroundings.prefix, installFolder)});
  if (untrusted.empty()) return std::nullopt;
  return cannotInstallHere(untrusted);
}

std::optional<std::string> startEntriesRefusal(const RunSurroundings& surroundings) {
  const fs::path untrusted =
      untrustedPlace(installationPlaces(surroundings), surroundings.earlierAutostartDirs);
  if (untrusted.empty()) return std::nullopt;
  return placeRefusal(untrusted);
}

GuardedInstallation findInstallation(const InstallationPlaces& places,
                                     const std::optional<std::string>& folder) {
  GuardedInstallation found;
  // Nothing is read through a place another user may change before it has been judged.
  const fs::path untrusted = untrustedPlace(places);
  if (!untrusted.empty()) {
    found.status.installFolder = folder.value_or("");
    found.refusal = placeRefusal(untrusted);
    return found;
  }
  found.status = examineInstallation(places, folder);
  openInstallFolder(found);
  listStagingLeftovers(found);
  return found;
}

}  // namespace norvel
