/*
 * Thin wrappers over single POSIX calls on one entry, each with fixed flags. Every open adds
 * O_CLOEXEC and wraps its result, -1 included, in a FileDescriptor. The remove and move calls give
 * 0 or errno.
 */
#include "platform/entry_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace fs = std::filesystem;

namespace norvel {

FileDescriptor openForReadingAt(int folderFd, const std::string& name) {
  return FileDescriptor(
      ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

FileDescriptor openFileNoFollow(const fs::path& file) {
  return FileDescriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor openNamedFolder(const fs::path& folder) {
  return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor openFolderNoFollow(const fs::path& folder) {
  return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

int removeFileAt(int folderFd, const std::string& name) {
  // Flag 0 makes unlinkat refuse a folder, which would need AT_REMOVEDIR.
  return ::unlinkat(folderFd, name.c_str(), 0) == 0 ? 0 : errno;
}

int moveWithoutReplacing(const fs::path& from, const fs::path& to) {
  // RENAME_NOREPLACE checks and moves in one step, so an entry made meanwhile is never
  // overwritten.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                          : errno;
}

}  // namespace norvel
