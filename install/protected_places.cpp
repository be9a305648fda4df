#include "install/protected_places.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "install/startup.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kWindowsFolder[] = "windows";

// The system's own top-level folders, refused with everything inside; "/lib*" stands for every
// top-level folder whose name begins with "lib".
constexpr const char* kSystemFolders[] = {"etc", "usr",  "bin", "sbin", "boot",
                                          "dev", "proc", "sys", "run",  "var"};
constexpr const char kLibraryFolderStart[] = "lib";

// Folders whose insides are ordinary places on z:.
constexpr const char* kOrdinaryFolders[] = {"/opt", "/srv", "/mnt", "/media", "/tmp"};

void addResolved(std::vector<fs::path>& list, const fs::path& place) {
  if (!place.empty()) list.push_back(resolvedPath(place));
}

bool isInsideSystemFolder(const fs::path& folder) {
  auto part = folder.begin();
  if (part == folder.end() || ++part == folder.end()) return false;
  const std::string top = part->string();
  if (top.rfind(kLibraryFolderStart, 0) == 0) return true;
  return std::any_of(std::begin(kSystemFolders), std::end(kSystemFolders),
                     [&](const char* system) { return top == system; });
}

bool isSameOrInside(const fs::path& folder, const fs::path& place) {
  return folder == place || isInside(folder, place);
}

}  // namespace

RunPlaces placesOf(const FileSystem& files, const std::string& programFolder,
                   const fs::path& prefix, const fs::path& logFolder, const fs::path& lockFolder,
                   const fs::path& autostartFolder) {
  RunPlaces places;
  places.packageFolder = nativePathOrNothing(files, programFolder);
  if (!places.packageFolder.empty()) {
    places.packageFolders = {places.packageFolder / kServerPackageFolder,
                             places.packageFolder / kClientPackageFolder};
  }
  places.prefix = prefix;
  // Without a drive c: there is no c:\windows to keep either.
  places.driveC = nativePathOrNothing(files, "c:");
  places.driveTops = files.driveTops();
  places.logFolder = logFolder;
  places.lockFolder = lockFolder;
  places.autostartFolder = autostartFolder;
  return places;
}

ProtectedPlaces::ProtectedPlaces(const RunPlaces& places) {
  for (const auto& place : {places.packageFolder, places.prefix, places.logFolder,
                            places.lockFolder, places.autostartFolder}) {
    addResolved(held_, place);
  }
  for (const auto& place : places.packageFolders) {
    addResolved(held_, place);
    addResolved(whole_, place);
  }
  givenHomes_ = places.homeFolders;
  for (const auto& top : places.driveTops) addResolved(tops_, top);
  if (!places.driveC.empty()) {
    driveC_ = resolvedPath(places.driveC);
    addResolved(whole_, driveC_ / kWindowsFolder);
  }
  if (!places.prefix.empty()) prefix_ = resolvedPath(places.prefix);
}

const std::vector<fs::path>& ProtectedPlaces::homes() const {
  if (!homes_) {
    homes_.emplace();
    for (const auto& home : givenHomes_ ? *givenHomes_ : userHomeFolders()) {
      addResolved(*homes_, home);
    }
  }
  return *homes_;
}

bool ProtectedPlaces::isHeldPlaceOrHoldsOne(const fs::path& folder) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const fs::path& place) { return isSameOrInside(place, folder); });
}

bool ProtectedPlaces::isOrHoldsAHome(const fs::path& folder) const {
  std::error_code error;
  if (fs::symlink_status(folder, error).type() == fs::file_type::not_found) return false;
  return std::any_of(homes().begin(), homes().end(),
                     [&](const fs::path& home) { return isSameOrInside(home, folder); });
}

bool ProtectedPlaces::isInsideAWholePlace(const fs::path& folder) const {
  return std::any_of(whole_.begin(), whole_.end(),
                     [&](const fs::path& place) { return isSameOrInside(folder, place); });
}

// c:\Windows and c:\WINDOWS are the same folder to the installed programs, whatever the letter
// case of the folder on disk.
bool ProtectedPlaces::isInsideWindowsFolder(const fs::path& folder) const {
  if (driveC_.empty() || !isInside(folder, driveC_)) return false;
  return lowerAscii(folder.lexically_relative(driveC_).begin()->string()) == kWindowsFolder;
}

bool ProtectedPlaces::isOrdinaryPlace(const fs::path& folder) const {
  if (!driveC_.empty() && isInside(folder, driveC_)) return true;
  // The prefix's own folders beside the drives (the drive links among them) are not for
  // installing into.
  if (!prefix_.empty() && isInside(folder, prefix_)) return false;
  for (const char* ordinary : kOrdinaryFolders) {
    if (isInside(folder, resolvedPath(ordinary))) return true;
  }
  return std::any_of(homes().begin(), homes().end(),
                     [&](const fs::path& home) { return isInside(folder, home); });
}

bool ProtectedPlaces::allow(const fs::path& nativeFolder) const {
  // A folder that cannot be examined is judged as written: the run's later look at it then fails
  // with the system's reason, before anything is touched.
  const fs::path folder = resolvedPath(nativeFolder);
  if (folder == folder.root_path() || isInsideSystemFolder(folder)) return false;
  if (isHeldPlaceOrHoldsOne(folder) || isInsideAWholePlace(folder)) return false;
  if (isOrHoldsAHome(folder)) return false;
  if (isInsideWindowsFolder(folder)) return false;
  if (std::find(tops_.begin(), tops_.end(), folder) != tops_.end()) return false;
  return isOrdinaryPlace(folder);
}

}  // namespace norvel
