/*
 * Opens folders as descriptors without following links. openFolderAt checks only the last name.
 * openFolderBeneath has the kernel's openat2 refuse links, escapes above top and other file
 * systems along the whole path.
 */
#include "platform/folder_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

// glibc before 2.32 names no SYS_openat2; the kernel headers give its number.
#ifndef SYS_openat2
#define SYS_openat2 __NR_openat2
#endif

namespace norvel {

FileDescriptor openFolderAt(int at, const char* name) {
  return FileDescriptor(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor openFolderBeneath(int top, const std::string& relative) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV;
  // An empty path would fail with ENOENT, so top itself is opened as ".".
  const char* path = relative.empty() ? "." : relative.c_str();
  return FileDescriptor(static_cast<int>(::syscall(SYS_openat2, top, path, &how, sizeof how)));
}

}  // namespace norvel
