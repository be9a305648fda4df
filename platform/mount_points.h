#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace norvel {

// The reason a removal gives for a mount point it stops at (another file system, or a bind mount
// of part of one, mounted inside the folder it empties): what is mounted there is not the
// folder's own and is never removed with it.
// It says what to do as well.
inline constexpr const char kMountPointLeftAlone[] =
    "是挂载点，挂载在这里的文件不予删除。请先卸载它（umount）或把它移到该文件夹之外，然后重新运行";

// The mount points at the folder or below it (the folder itself first when it is one), as the
// kernel lists them for this process, with the folder's path resolved (links on the way
// followed). Nothing for a folder that is not there or a list that cannot be read.
std::vector<std::filesystem::path> mountPointsWithin(const std::filesystem::path& folder);

// The same, only those strictly below the folder.
std::vector<std::filesystem::path> mountPointsBelow(const std::filesystem::path& folder);

}  // namespace norvel
