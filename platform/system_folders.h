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

// The path itself (made absolute and normalised) when something stands there, else the nearest
// folder above it that does; links on the way are followed. The root when nothing does.
std::filesystem::path nearestExisting(const std::filesystem::path& path);

}  // namespace norvel
