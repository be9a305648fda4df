// Loaded with LD_PRELOAD into the setup program by the crash sweep: counts the calls that change
// the disk and, at the call NORVEL_SWEEP_AT names, ends the process there (NORVEL_SWEEP_MODE=exit,
// no further call of any kind) or fails that one call with EIO, ENOSPC or EACCES. Without
// NORVEL_SWEEP_AT it only counts, and writes the total into NORVEL_SWEEP_COUNT_FILE at exit.
// Writes to standard input, output and error are not disk changes and are not counted.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Number of disk-changing calls seen so far in this process; strikes() advances it and
// writeCount() reports it.
long counted = 0;

// Finds the next definition of the symbol after this library, normally the C library's own, so
// that each wrapper can pass its call on.
template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Read once and cached. A missing or non-numeric NORVEL_SWEEP_AT gives 0, which no count reaches
// because counting starts at 1, so nothing is struck and the library only counts.
long sweepAt() {
  static const long at = [] {
    const char* text = std::getenv("NORVEL_SWEEP_AT");
    return text ? std::atol(text) : 0L;
  }();
  return at;
}

// Maps the mode to the errno to fail with, where 0 means end the process. An unset mode also ends
// the process, and any unknown mode fails with EIO.
int failureErrno() {
  const char* mode = std::getenv("NORVEL_SWEEP_MODE");
  if (mode == nullptr || std::strcmp(mode, "exit") == 0) return 0;
  if (std::strcmp(mode, "ENOSPC") == 0) return ENOSPC;
  if (std::strcmp(mode, "EACCES") == 0) return EACCES;
  return EIO;
}

// True when this call is to fail (errno set); ends the process when the mode says so.
bool strikes() {
  // Example: with NORVEL_SWEEP_AT=3 the first two counted calls pass and the third exits or fails.
  // Later calls pass again because the counter has moved past 3.
  ++counted;
  if (counted != sweepAt()) return false;
  const int error = failureErrno();
  // _exit skips atexit handlers, library destructors and stdio flushing, so the process stops
  // abruptly without running writeCount.
  if (error == 0) ::_exit(137);
  errno = error;
  return true;
}

// An open counts only when it can change the disk: write access, creation or truncation. A
// read-only open passes uncounted.
bool writes(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// Descriptors 0 to 2 are taken to be standard input, output and error. Any higher descriptor
// counts, whatever it refers to.
bool onDisk(int fd) {
  return fd > 2;
}

// Runs at normal exit and reports only in counting mode. It goes through syscall() rather than
// open and write so that its own output does not pass through the counting wrappers and change the
// total it writes; the syscall wrapper below counts neither SYS_openat nor SYS_write.
__attribute__((destructor)) void writeCount() {
  const char* file = std::getenv("NORVEL_SWEEP_COUNT_FILE");
  if (file == nullptr || sweepAt() != 0) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%ld\n", counted);
  const int fd = static_cast<int>(
      ::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd < 0) return;
  if (::syscall(SYS_write, fd, text, length) != length) std::perror("sweep count");
  ::syscall(SYS_close, fd);
}

}  // namespace

extern "C" {

// Reads the mode argument only when the flags require one (O_CREAT or O_TMPFILE); otherwise 0 is
// passed on.
#define NORVEL_MODE_ARGUMENT(flags, mode)               \
  mode_t mode = 0;                                      \
  if ((flags) & (O_CREAT | O_TMPFILE)) {                \
    va_list arguments;                                  \
    va_start(arguments, flags);                         \
    mode = static_cast<mode_t>(va_arg(arguments, int)); \
    va_end(arguments);                                  \
  }

// Each wrapper below counts its call, fails it with the chosen errno if it is the struck call, and
// otherwise forwards every argument unchanged to the next definition. The open family counts only
// calls that write, create or truncate.
int open(const char* path, int flags, ...) {
  NORVEL_MODE_ARGUMENT(flags, mode)
  if (writes(flags) && strikes()) return -1;
  return next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  NORVEL_MODE_ARGUMENT(flags, mode)
  if (writes(flags) && strikes()) return -1;
  return next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  NORVEL_MODE_ARGUMENT(flags, mode)
  if (writes(flags) && strikes()) return -1;
  return next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  NORVEL_MODE_ARGUMENT(flags, mode)
  if (writes(flags) && strikes()) return -1;
  return next<int (*)(int, const char*, int, ...)>("openat64")(dir, path, flags, mode);
}
// creat always creates or truncates, so it is counted without a flags check.
int creat(const char* path, mode_t mode) {
  if (strikes()) return -1;
  return next<int (*)(const char*, mode_t)>("creat")(path, mode);
}
int mkdir(const char* path, mode_t mode) {
  if (strikes()) return -1;
  return next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}
int mkdirat(int dir, const char* path, mode_t mode) {
  if (strikes()) return -1;
  return next<int (*)(int, const char*, mode_t)>("mkdirat")(dir, path, mode);
}
int unlink(const char* path) {
  if (strikes()) return -1;
  return next<int (*)(const char*)>("unlink")(path);
}
int unlinkat(int dir, const char* path, int flags) {
  if (strikes()) return -1;
  return next<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}
int rmdir(const char* path) {
  if (strikes()) return -1;
  return next<int (*)(const char*)>("rmdir")(path);
}
int rename(const char* from, const char* to) {
  if (strikes()) return -1;
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if (strikes()) return -1;
  return next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (strikes()) return -1;
  return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from,
                                                                                  toDir, to, flags);
}
// The write family counts only descriptors above 2; see onDisk.
ssize_t write(int fd, const void* bytes, size_t size) {
  if (onDisk(fd) && strikes()) return -1;
  return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, size);
}
ssize_t pwrite(int fd, const void* bytes, size_t size, off_t at) {
  if (onDisk(fd) && strikes()) return -1;
  return next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, bytes, size, at);
}
ssize_t pwrite64(int fd, const void* bytes, size_t size, off64_t at) {
  if (onDisk(fd) && strikes()) return -1;
  return next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(fd, bytes, size, at);
}
ssize_t writev(int fd, const struct iovec* parts, int count) {
  if (onDisk(fd) && strikes()) return -1;
  return next<ssize_t (*)(int, const struct iovec*, int)>("writev")(fd, parts, count);
}
// Syncs, truncation, allocation, permission and ownership changes are counted on any descriptor,
// with no check of what it refers to.
int fsync(int fd) {
  if (strikes()) return -1;
  return next<int (*)(int)>("fsync")(fd);
}
int fdatasync(int fd) {
  if (strikes()) return -1;
  return next<int (*)(int)>("fdatasync")(fd);
}
int syncfs(int fd) {
  if (strikes()) return -1;
  return next<int (*)(int)>("syncfs")(fd);
}
int ftruncate(int fd, off_t size) {
  if (strikes()) return -1;
  return next<int (*)(int, off_t)>("ftruncate")(fd, size);
}
int ftruncate64(int fd, off64_t size) {
  if (strikes()) return -1;
  return next<int (*)(int, off64_t)>("ftruncate64")(fd, size);
}
int fallocate(int fd, int mode, off_t at, off_t size) {
  if (strikes()) return -1;
  return next<int (*)(int, int, off_t, off_t)>("fallocate")(fd, mode, at, size);
}
int fchmod(int fd, mode_t mode) {
  if (strikes()) return -1;
  return next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}
int fchmodat(int dir, const char* path, mode_t mode, int flags) {
  if (strikes()) return -1;
  return next<int (*)(int, const char*, mode_t, int)>("fchmodat")(dir, path, mode, flags);
}
int fchown(int fd, uid_t user, gid_t group) {
  if (strikes()) return -1;
  return next<int (*)(int, uid_t, gid_t)>("fchown")(fd, user, group);
}
// Link creation counts like any other new entry on disk.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  if (strikes()) return -1;
  return next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to,
                                                                          flags);
}
int symlinkat(const char* target, int dir, const char* path) {
  if (strikes()) return -1;
  return next<int (*)(const char*, int, const char*)>("symlinkat")(target, dir, path);
}
// Counted as a single call however many bytes it copies.
ssize_t copy_file_range(int from, off64_t* fromAt, int to, off64_t* toAt, size_t size,
                        unsigned flags) {
  if (strikes()) return -1;
  return next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range")(
      from, fromAt, to, toAt, size, flags);
}

// openat2 and renameat2 reached through syscall(): counted as their wrappers are.
long syscall(long number, ...) {
  // Takes six long arguments, the most any system call has, and passes all six on, so the wrapper
  // needs no per-call argument count.
  va_list arguments;
  va_start(arguments, number);
  long a[6];
  for (long& argument : a) argument = va_arg(arguments, long);
  va_end(arguments);
  // renameat2 always changes the disk. Every other number, apart from openat2 below, passes
  // uncounted.
  bool changes = number == SYS_renameat2;
  if (number == SYS_openat2) {
    // For openat2 the third argument points to the open_how structure; a null pointer is not
    // counted, and the flags are judged by the same rule as open.
    const auto* how = reinterpret_cast<const struct open_how*>(a[2]);
    changes = how != nullptr && writes(static_cast<int>(how->flags));
  }
  if (changes && strikes()) return -1;
  // Forwards to the C library's syscall with the same six values.
  return next<long (*)(long, ...)>("syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"
