/*
 * Turns Windows-form paths into native ones through the prefix's dosdevices links, and back again.
 * driveRoot resolves a drive's link with canonical and keeps the result in resolvedRoots_; c: and
 * z: are the exception while their link does not exist yet. toNative joins that root with the
 * normalised parts after the drive letter, and listings_ matches each part without regard to case.
 * The note and name-free methods only pass through to listings_, so that what it remembers of each
 * folder stays current.
 */
#include "platform/drive_map.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/failure.h"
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
  // The cast keeps a byte above 127 from reaching isalpha as a negative value.
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The parts of a path after its drive, with "." dropped and ".." taking back one part but never
// climbing above the drive's top.
std::vector<std::string> normalisedParts(const std::string& rest) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets a trailing separator or an empty rest end in one empty part, which is dropped.
  // Example: "\a\..\b" gives "", "a", "..", "b", so the result is ["b"].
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
  // A link already there is kept, whatever it points to. Only a missing link is made, and a
  // non-link entry at that name makes create_symlink fail.
  if (fs::is_symlink(fs::symlink_status(link, error))) return;
  fs::create_symlink(target, link, error);
  if (error) throw PathFailure(link.string(), error);
}

// The drives ensureLayout makes, with the targets of their entries in dosdevices.
struct LaidOutDrive {
  const char* letter;
  const char* target;
};
// The targets are relative to dosdevices, so "../drive_c" reaches <prefix>/drive_c.
constexpr LaidOutDrive kLaidOutDrives[] = {{"c:", "../drive_c"}, {"z:", "/"}};

}  // namespace

DriveMap::DriveMap(fs::path prefix) : prefix_(std::move(prefix)) {}

fs::path DriveMap::defaultPrefix() {
  // An empty variable counts as unset and the next name is tried. Without HOME, the prefix becomes
  // /.wine.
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
  // A missing or unreadable dosdevices ends the walk at once; c: and z: are still added below.
  for (fs::directory_iterator it(prefix_ / "dosdevices", error), end; !error && it != end;
       it.increment(error)) {
    std::string name = lowerAscii(it->path().filename().string());
    // Entries such as "c::" or "com1" fail this two-character test.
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
  // Lower case, so "C:" and "c:" share one entry in resolvedRoots_.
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
        // Example: prefix /h/.wine and c: give /h/.wine/dosdevices/../drive_c. weakly_canonical
        // turns it into /h/.wine/drive_c, or lexically_normal does when that fails.
        return error ? planned.lexically_normal() : root;
      }
    }
  }
  if (error || !fs::exists(status)) throw Failure(kNoSuchDrive);
  // canonical follows the link to its end, so a dangling link passes the check above and fails
  // here, with the drive named. A remembered root is never read again.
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
  // Example: "C:\Soft\.\Sub" gives the c: root and parts ["Soft", "Sub"]. "C:" alone gives no
  // parts, which is the drive's top.
  if (!hasDriveLetter(windowsPath)) throw Failure(kNotFullPath);
  return listings_.resolve(driveRoot(windowsPath), normalisedParts(windowsPath.substr(2)));
}

std::string DriveMap::toWindows(const std::string& drive, const fs::path& nativeFolder) const {
  fs::path root = driveRoot(drive);
  std::error_code error;
  fs::path folder = fs::weakly_canonical(nativeFolder, error);
  if (error) throw PathFailure(nativeFolder.string(), error);
  fs::path relative = folder.lexically_relative(root);
  // lexically_relative gives an empty path when the roots differ, and a leading ".." when the
  // folder lies outside the drive's top. Both are refused.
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

// These are const although they change listings_, which is mutable for that reason.
void DriveMap::noteCreated(const fs::path& native) const {
  listings_.noteCreated(native);
}

void DriveMap::noteFolderMade(const fs::path& native) const {
  listings_.noteFolderMade(native);
}

bool DriveMap::nameIsFreeIn(const fs::path& folder, int folderFd, const std::string& name) const {
  return listings_.nameIsFreeIn(folder, folderFd, name);
}

void DriveMap::noteCreatedIn(const fs::path& folder, int folderFd, const std::string& name) const {
  listings_.noteCreatedIn(folder, folderFd, name);
}

}  // namespace norvel
