/*
 * Lists the mount points at or below a folder by reading this process's mount table. Each line's
 * fifth field is unescaped and compared with the folder's canonical path. The shared helper
 * differs only in whether the folder itself counts, and it returns the folder first when it
 * matches.
 */
#include "platform/mount_points.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/system_folders.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

bool isOctal(char c) {
  return c >= '0' && c <= '7';
}

// The kernel writes a space, a tab, a line end and a backslash in a mount point as \ooo.
std::string unescapedField(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash counts as an escape only when three octal digits follow it; any other backslash
    // is copied as it stands.
    const bool octal = field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
                       isOctal(field[i + 2]) && isOctal(field[i + 3]);
    if (octal) {
      // For example, "\040" gives 0*64 + 4*8 + 0 = 32, a space, and i then skips the three digits.
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// Every mount point of this process, from /proc/self/mountinfo (its fifth field).
std::vector<fs::path> allMountPoints() {
  std::vector<fs::path> points;
  std::ifstream list("/proc/self/mountinfo");
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string field;
    // Lines with fewer than five fields add nothing, and a table that cannot be opened gives an
    // empty list.
    for (int i = 0; i < 5 && fields >> field; ++i) {
      if (i == 4) points.emplace_back(unescapedField(field));
    }
  }
  return points;
}

std::vector<fs::path> mountPoints(const fs::path& folder, bool folderItself) {
  std::error_code error;
  // A folder that is missing or cannot be resolved gives an empty result, as the header promises.
  const fs::path resolved = fs::canonical(folder, error);
  if (error) return {};
  std::vector<fs::path> found;
  for (const fs::path& point : allMountPoints()) {
    // The folder's own path is admitted by the first test only when folderItself is set.
    if ((folderItself && point == resolved) || isInside(point, resolved)) {
      // The same path can appear several times in the table when mounts are stacked there, so each
      // path is kept once.
      if (std::find(found.begin(), found.end(), point) == found.end()) found.push_back(point);
    }
  }
  // Moves the folder itself to the front; the others keep the kernel's order.
  std::stable_partition(found.begin(), found.end(),
                        [&](const fs::path& point) { return point == resolved; });
  return found;
}

}  // namespace

std::vector<fs::path> mountPointsWithin(const fs::path& folder) {
  return mountPoints(folder, true);
}

std::vector<fs::path> mountPointsBelow(const fs::path& folder) {
  return mountPoints(folder, false);
}

}  // namespace norvel
