#pragma once

#include <filesystem>
#include <string>

#include "platform/file_descriptor.h"

namespace norvel {

// The single-entry calls the rooms above the platform make: every open here says whether a link
// is followed, so that no caller picks its own flags. Each gives an invalid descriptor (or the
// errno) when it cannot, with errno set.

// Opens the entry name of the open folder for reading: never through a link there, never waiting
// on a FIFO (a FIFO or a device opens, and its type tells what it is).
FileDescriptor openForReadingAt(int folderFd, const std::string& name);

// Opens a file for reading whose last name must not be a link.
FileDescriptor openFileNoFollow(const std::filesystem::path& file);

// Opens a folder a person names (a package on a medium, or behind a link): links on the way and
// at its end are followed.
FileDescriptor openNamedFolder(const std::filesystem::path& folder);

// Opens a folder whose last name must not be a link.
FileDescriptor openFolderNoFollow(const std::filesystem::path& folder);

// Removes the entry name (not a folder) from the open folder. Gives 0, or the errno.
int removeFileAt(int folderFd, const std::string& name);

// Moves from to to in one rename, never over an entry already there. Gives 0, or the errno
// (EEXIST when to is taken).
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace norvel
