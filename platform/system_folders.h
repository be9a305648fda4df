#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace norvel {

// The path as the system reaches it: the real path of its longest existing leading part (every
// link and ".." there resolved), followed by the rest, normalised, without a trailing "/". When a
// part of it cannot be examined (a folder that may not be searched, a name too long), the
// absolute path as written, normalised the same way.
std::filesystem::path resolvedPath(const std::filesystem::path& path);

// True when inner lies strictly inside outer. Both are compared as they stand, part by part.
bool isInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The folders of a colon-separated list such as PATH or XDG_CONFIG_DIRS, in their order; empty
// entries are left out.
std::vector<std::filesystem::path> folderList(const std::string& list);

// Every user's home folder as the user database names it, with /home, /root and $HOME, as they
// stand (not resolved).
std::vector<std::filesystem::path> userHomeFolders();

// Where login entries go: $XDG_CONFIG_HOME/autostart (default ~/.config/autostart). An entry
// starts the program in one user's prefix, which Wine refuses to every other user, so it belongs
// to the prefix's owner alone.
std::filesystem::path userAutostartDir();

// Where an earlier version put the login entries: <each folder of $XDG_CONFIG_DIRS, default
// /etc/xdg>/autostart. Relative folders are invalid by the XDG rules and left out.
std::vector<std::filesystem::path> earlierAutostartDirs();

// Makes the folder and every missing folder on the way to it (as makeFolderPath does), but only
// in a place that the caller or root alone controls: the nearest folder on the way that is
// already there, and every folder above it, are checked first (folderOthersMayChange), so that
// nothing is made in another user's folder (root with that user's HOME, say) before a refusal.
// Throws PathFailure beginning with shown: "文件夹 … 可被其他用户修改" or the system's reason.
void makeOwnFolderPath(const std::filesystem::path& folder, const std::string& shown);

}  // namespace norvel
