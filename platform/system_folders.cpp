#include "platform/system_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr char kAutostartFolder[] = "autostart";
constexpr char kDefaultConfigDirs[] = "/etc/xdg";

// The real path of an existing folder or file as the kernel names what it reached: three system
// calls whatever the depth, where looking up each part of the path takes two or three for each.
// Empty when it cannot be had (no /proc, a path the process cannot reach).
fs::path reachedPath(const fs::path& existing) {
  const int fd = ::open(existing.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return {};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string reached(PATH_MAX, '\0');
  const ssize_t size = ::readlink(link, reached.data(), reached.size());
  ::close(fd);
  if (size <= 0 || static_cast<size_t>(size) >= reached.size() || reached[0] != '/') return {};
  reached.resize(static_cast<size_t>(size));
  return reached;
}

// The longest existing leading part resolved through reachedPath, and the rest after it; false
// when that way gives no answer and the parts must be looked at one by one.
bool resolvedThroughKernel(const fs::path& absolute, fs::path& result) {
  fs::path existing = absolute;
  fs::path rest;
  for (;;) {
    fs::path reached = reachedPath(existing);
    if (!reached.empty()) {
      result = rest.empty() ? reached : reached / rest;
      return true;
    }
    if (errno != ENOENT || !existing.has_relative_path()) return false;
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
}

}  // namespace

fs::path nearestExisting(const fs::path& path) {
  std::error_code error;
  fs::path existing = fs::absolute(path, error).lexically_normal();
  if (!existing.has_filename() && existing.has_relative_path()) existing = existing.parent_path();
  while (!fs::exists(fs::status(existing, error)) && existing.has_relative_path()) {
    existing = existing.parent_path();
  }
  return existing;
}

fs::path resolvedPath(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  fs::path result;
  if (!resolvedThroughKernel(absolute, result)) {
    result = fs::weakly_canonical(absolute, error);
    if (error) result = absolute;
  }
  result = result.lexically_normal();
  if (!result.has_filename() && result != result.root_path()) result = result.parent_path();
  return result;
}

bool isInside(const fs::path& inner, const fs::path& outer) {
  auto in = inner.begin();
  for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
    if (in == inner.end() || *in != *out) return false;
  }
  return in != inner.end();
}

std::vector<fs::path> folderList(const std::string& list) {
  std::vector<fs::path> folders;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    if (end > start) folders.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

std::vector<fs::path> userHomeFolders() {
  std::vector<fs::path> homes = {"/home", "/root"};
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    homes.emplace_back(home);
  }
  ::setpwent();
  while (const passwd* user = ::getpwent()) {
    if (user->pw_dir != nullptr && user->pw_dir[0] == '/') homes.emplace_back(user->pw_dir);
  }
  ::endpwent();
  return homes;
}

fs::path userAutostartDir() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome != nullptr && fs::path(configHome).is_absolute())
    return fs::path(configHome) / kAutostartFolder;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".config" / kAutostartFolder;
}

std::vector<fs::path> earlierAutostartDirs() {
  const char* value = std::getenv("XDG_CONFIG_DIRS");
  const std::string dirs = value != nullptr && *value != '\0' ? value : kDefaultConfigDirs;
  std::vector<fs::path> result;
  for (const auto& dir : folderList(dirs)) {
    if (dir.is_absolute()) result.push_back(dir / kAutostartFolder);
  }
  return result;
}

}  // namespace norvel
