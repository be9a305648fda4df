#include "platform/drive_map.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/failure.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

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

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool entryExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The entry of the folder whose name equals the part but for ASCII letter case; among several,
// the first in byte order. Wine finds files this way, so the program must find the same ones.
std::optional<std::string> entryIgnoringCase(const fs::path& folder, const std::string& part) {
  const std::string wanted = lower(part);
  std::optional<std::string> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (lower(name) == wanted && (!found || name < *found)) found = std::move(name);
  }
  return found;
}

// The native path of the parts below a drive's top as Wine resolves them: every existing
// component found without regard to case (an exact match first), the missing ones as typed.
fs::path resolveParts(const fs::path& root, const std::vector<std::string>& parts) {
  // The longest leading run of parts that exists exactly needs no folder to be read.
  size_t exact = parts.size();
  fs::path native = root;
  for (const auto& part : parts) native /= part;
  while (exact > 0 && !entryExists(native)) {
    native = native.parent_path();
    --exact;
  }
  size_t next = exact;
  for (; next < parts.size(); ++next) {
    std::optional<std::string> entry = entryIgnoringCase(native, parts[next]);
    if (!entry) break;
    native /= *entry;
  }
  for (; next < parts.size(); ++next) native /= parts[next];
  return native;
}

void makeLink(const fs::path& target, const fs::path& link) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(link, error))) return;
  fs::create_symlink(target, link, error);
  if (error) throw Failure(link.string() + ": " + error.message());
}

}  // namespace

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
  fs::create_directories(prefix_ / "drive_c", error);
  if (!error) fs::create_directories(prefix_ / "dosdevices", error);
  if (error) throw Failure(prefix_.string() + ": " + error.message());
  makeLink("../drive_c", prefix_ / "dosdevices" / "c:");
  makeLink("/", prefix_ / "dosdevices" / "z:");
}

std::vector<std::string> DriveMap::drives() const {
  std::vector<std::string> result;
  std::error_code error;
  for (fs::directory_iterator it(prefix_ / "dosdevices", error), end; !error && it != end;
       it.increment(error)) {
    std::string name = lower(it->path().filename().string());
    if (name.size() == 2 && name[1] == ':' && name[0] >= 'a' && name[0] <= 'z') {
      result.push_back(name);
    }
  }
  std::sort(result.begin(), result.end());
  return result;
}

fs::path DriveMap::driveRoot(const std::string& drive) const {
  if (!hasDriveLetter(drive)) throw Failure("no such drive");
  const std::string letter = lower(drive.substr(0, 2));
  if (auto known = resolvedRoots_.find(letter); known != resolvedRoots_.end()) return known->second;
  fs::path entry = prefix_ / "dosdevices" / letter;
  std::error_code error;
  fs::file_status status = fs::symlink_status(entry, error);
  if (error || !fs::exists(status)) throw Failure("no such drive");
  fs::path root = fs::canonical(entry, error);
  if (error) throw Failure("drive " + letter + ": " + error.message());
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
  if (!hasDriveLetter(windowsPath)) throw Failure("not a full path: " + windowsPath);
  return resolveParts(driveRoot(windowsPath), normalisedParts(windowsPath.substr(2)));
}

std::string DriveMap::toWindows(const std::string& drive, const fs::path& nativeFolder) const {
  fs::path root = driveRoot(drive);
  std::error_code error;
  fs::path folder = fs::weakly_canonical(nativeFolder, error);
  if (error) throw Failure(nativeFolder.string() + ": " + error.message());
  fs::path relative = folder.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") {
    throw Failure(nativeFolder.string() + " is not on drive " + drive);
  }
  std::string result = lower(drive.substr(0, 2)) + "\\";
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
