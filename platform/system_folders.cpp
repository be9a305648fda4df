#include "platform/system_folders.h"

#include <pwd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr char kAutostartFolder[] = "autostart";
constexpr char kDefaultConfigDirs[] = "/etc/xdg";

}  // namespace

fs::path resolvedPath(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  fs::path result = fs::weakly_canonical(absolute, error);
  if (error) result = absolute;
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
