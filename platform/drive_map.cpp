#include "platform/drive_map.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/folder_listing.h"
#include "platform/folder_making.h"
#include "platform/text_encoding.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kNoSuchDrive[] = "没有这个驱动器";
constexpr const char kNotFullPath[] = "不是以驱动器号开头的完整路径";

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool hasDriveLetter(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The parts of a path after its drive, with "." dropped and ".." taking back one part but never
// climbing above the drive's top.
std::vector<std::string> normalisedParts(const std::string& rest) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

void makeLink(const fs::path& target, const fs::path& link) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(link, error))) return;
  fs::create_symlink(target, link, error);
  if (error) throw PathFailure(link.string(), error);
}

// The drives ensureLayout makes, with the targets of their entries in dosdevices.
struct LaidOutDrive {
  const char* letter;
  const char* target;
};
constexpr LaidOutDrive kLaidOutDrives[] = {{"c:", "../drive_c"}, {"z:", "/"}};

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

// The native path of the parts below a drive's top as Wine resolves them: every existing
// component found without regard to case (an exact match first), the missing ones as typed.
fs::path DriveMap::resolveParts(const fs::path& root, const std::vector<std::string>& parts) const {
  // The longest leading run of parts that exists exactly needs no folder to be read.
  size_t exact = parts.size();
  fs::path native = root;
  for (const auto& part : parts) native /= part;
  struct stat status {};
  bool found = false;
  while (exact > 0 && !(found = ::lstat(native.c_str(), &status) == 0)) {
    native = native.parent_path();
    --exact;
  }
  size_t next = exact;
  // The folder found last was just looked at: its change time serves the first folder read.
  const timespec* changed = found && S_ISDIR(status.st_mode) ? &status.st_mtim : nullptr;
  for (; next < parts.size(); ++next) {
    std::optional<std::string> entry = entryIgnoringCase(native, parts[next], changed);
    changed = nullptr;
    if (!entry) break;
    native /= *entry;
  }
  for (; next < parts.size(); ++next) native /= parts[next];
  return native;
}

// The folder's entries by their names folded to lower case, each to the first in byte order of
// the entries that fold to it.
void DriveMap::readListing(const fs::path& folder, Listing& listing) const {
  listing.byFoldedName.clear();
  FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<FolderEntry> entries;
  if (!descriptor.valid() || listFolder(descriptor.get(), entries) != 0) return;
  for (const auto& entry : entries) addToListing(listing, entry.name);
}

void DriveMap::addToListing(Listing& listing, const std::string& name) {
  auto [known, added] = listing.byFoldedName.try_emplace(lowerAscii(name), name);
  if (!added && name < known->second) known->second = name;
}

DriveMap::Listing& DriveMap::currentListing(const fs::path& folder, const timespec& changed) const {
  auto [listing, added] = listings_.try_emplace(folder.string());
  if (added || !sameTime(listing->second.changed, changed)) {
    listing->second.changed = changed;
    listing->second.filledByProgram = false;
    readListing(folder, listing->second);
  }
  return listing->second;
}

// The entry of the folder whose name equals the part but for ASCII letter case. A run resolves
// thousands of new files, each needing its folder read: the listing is kept while the folder's
// change time stays, and the program's own new entries are added to it as they are made.
std::optional<std::string> DriveMap::entryIgnoringCase(const fs::path& folder,
                                                       const std::string& part,
                                                       const timespec* changed) const {
  struct stat status {};
  if (changed == nullptr) {
    if (::stat(folder.c_str(), &status) != 0) return std::nullopt;
    changed = &status.st_mtim;
  }
  const Listing& listing = currentListing(folder, *changed);
  auto found = listing.byFoldedName.find(lowerAscii(part));
  if (found == listing.byFoldedName.end()) return std::nullopt;
  return found->second;
}

// The folder's remembered listing gains the new entry, and the folder's change time after it was
// made, which fstatat reads (at, path, flags); a folder that can no longer be looked at is
// forgotten.
void DriveMap::noteEntry(const fs::path& folder, int at, const char* path, int flags,
                         const std::string& name) const {
  auto listing = listings_.find(folder.string());
  if (listing == listings_.end()) return;
  struct stat status {};
  if (::fstatat(at, path, &status, flags) != 0) {
    listings_.erase(listing);
    return;
  }
  addToListing(listing->second, name);
  listing->second.changed = status.st_mtim;
}

void DriveMap::noteCreated(const fs::path& native) const {
  const fs::path folder = native.parent_path();
  noteEntry(folder, AT_FDCWD, folder.c_str(), 0, native.filename().string());
}

DriveMap::Listing* DriveMap::listingFilledByProgram(const fs::path& folder) const {
  auto known = listings_.find(folder.string());
  return known != listings_.end() && known->second.filledByProgram ? &known->second : nullptr;
}

void DriveMap::noteFolderMade(const fs::path& native) const {
  noteCreated(native);
  Listing& made = listings_[native.string()];
  made = {};
  made.filledByProgram = true;
}

bool DriveMap::nameIsFreeIn(const fs::path& folder, int folderFd, const std::string& name) const {
  // A folder the program made and fills holds what it noted; one removed meanwhile refuses the
  // new file when it is created.
  if (const Listing* filled = listingFilledByProgram(folder)) {
    return !filled->byFoldedName.contains(lowerAscii(name));
  }
  struct stat status {};
  // A folder removed while it was held open takes no new file.
  if (::fstat(folderFd, &status) != 0 || status.st_nlink == 0) return false;
  const Listing& listing = currentListing(folder, status.st_mtim);
  return !listing.byFoldedName.contains(lowerAscii(name));
}

void DriveMap::noteCreatedIn(const fs::path& folder, int folderFd, const std::string& name) const {
  if (Listing* filled = listingFilledByProgram(folder)) {
    addToListing(*filled, name);
    return;
  }
  noteEntry(folder, folderFd, "", AT_EMPTY_PATH, name);
}

DriveMap::DriveMap(fs::path prefix) : prefix_(std::move(prefix)) {}

fs::path DriveMap::defaultPrefix() {
  for (const char* name : {"NORVEL_PREFIX", "WINEPREFIX"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".wine";
}

void DriveMap::ensureLayout() const {
  std::error_code error;
  makeFolderPath(prefix_ / "drive_c", error);
  if (!error) makeFolderPath(prefix_ / "dosdevices", error);
  if (error) throw PathFailure(prefix_.string(), error);
  for (const LaidOutDrive& drive : kLaidOutDrives) {
    makeLink(drive.target, prefix_ / "dosdevices" / drive.letter);
  }
}

std::vector<std::string> DriveMap::drives() const {
  std::vector<std::string> result;
  std::error_code error;
  for (fs::directory_iterator it(prefix_ / "dosdevices", error), end; !error && it != end;
       it.increment(error)) {
    std::string name = lowerAscii(it->path().filename().string());
    if (name.size() == 2 && name[1] == ':' && name[0] >= 'a' && name[0] <= 'z') {
      result.push_back(name);
    }
  }
  for (const LaidOutDrive& drive : kLaidOutDrives) {
    if (std::find(result.begin(), result.end(), drive.letter) == result.end()) {
      result.push_back(drive.letter);
    }
  }
  std::sort(result.begin(), result.end());
  return result;
}

fs::path DriveMap::driveRoot(const std::string& drive) const {
  if (!hasDriveLetter(drive)) throw Failure(kNoSuchDrive);
  const std::string letter = lowerAscii(drive.substr(0, 2));
  if (auto known = resolvedRoots_.find(letter); known != resolvedRoots_.end()) return known->second;
  fs::path entry = prefix_ / "dosdevices" / letter;
  std::error_code error;
  fs::file_status status = fs::symlink_status(entry, error);
  if (status.type() == fs::file_type::not_found) {
    // The top of a drive that the layout is still to make; not remembered, so that the entry is
    // read once it is made.
    for (const LaidOutDrive& laidOut : kLaidOutDrives) {
      if (letter == laidOut.letter) {
        const fs::path planned = fs::absolute(entry.parent_path() / laidOut.target, error);
        const fs::path root = fs::weakly_canonical(planned, error);
        return error ? planned.lexically_normal() : root;
      }
    }
  }
  if (error || !fs::exists(status)) throw Failure(kNoSuchDrive);
  fs::path root = fs::canonical(entry, error);
  if (error) throw Failure("驱动器 " + letter + " " + systemErrorText(error));
  resolvedRoots_[letter] = root;
  return root;
}

fs::path DriveMap::toNative(const std::string& windowsPath) const {
  if (!windowsPath.empty() && windowsPath[0] == '/') {
    // Native already; a "\" joined on by the program's own path building still separates.
    std::string native = windowsPath;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
  }
  if (!hasDriveLetter(windowsPath)) throw Failure(kNotFullPath);
  return resolveParts(driveRoot(windowsPath), normalisedParts(windowsPath.substr(2)));
}

std::string joinWindowsPath(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

std::string windowsForm(const std::string& path) {
  std::string shown = path.starts_with("/") ? "z:" + path : path;
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::string DriveMap::toWindows(const std::string& drive, const fs::path& nativeFolder) const {
  fs::path root = driveRoot(drive);
  std::error_code error;
  fs::path folder = fs::weakly_canonical(nativeFolder, error);
  if (error) throw PathFailure(nativeFolder.string(), error);
  fs::path relative = folder.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") {
    throw Failure(nativeFolder.string() + " 不在驱动器 " + drive + " 上");
  }
  std::string result = lowerAscii(drive.substr(0, 2)) + "\\";
  if (relative == ".") return result;
  bool first = true;
  for (const auto& part : relative) {
    if (!first) result += "\\";
    result += part.string();
    first = false;
  }
  return result;
}

}  // namespace norvel
