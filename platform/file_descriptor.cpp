#include "platform/file_descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// glibc before 2.32 names no SYS_openat2; the kernel headers give its number.
#ifndef SYS_openat2
#define SYS_openat2 __NR_openat2
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <random>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/flush.h"
#include "platform/mount_points.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kTemporaryMark[] = ".norvel-new-";
constexpr std::size_t kTemporarySuffixLength = 8;

[[noreturn]] void fail(const fs::path& shown, int errorNumber) {
  throw PathFailure(windowsForm(shown.string()), errorNumber);
}

fs::file_type ownType(int folderFd, const char* name, unsigned char direntType) {
  switch (direntType) {
    case DT_REG:
      return fs::file_type::regular;
    case DT_DIR:
      return fs::file_type::directory;
    case DT_LNK:
      return fs::file_type::symlink;
    case DT_UNKNOWN:
      break;
    default:
      return fs::file_type::unknown;  // devices, sockets, pipes
  }
  struct stat info;
  if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return fs::file_type::not_found;
  if (S_ISREG(info.st_mode)) return fs::file_type::regular;
  if (S_ISDIR(info.st_mode)) return fs::file_type::directory;
  if (S_ISLNK(info.st_mode)) return fs::file_type::symlink;
  return fs::file_type::unknown;
}

bool isHidden(const std::string& name) {
  return !name.empty() && name[0] == '.';
}

// The mount a folder lies on: the kernel's mount id, which tells a bind mount of the same file
// system apart as well (a device number does not); the device where a kernel gives no id.
using MountId = std::uint64_t;

MountId mountOf(int fd, const fs::path& shown) {
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0) fail(shown, errno);
  if ((info.stx_mask & STATX_MNT_ID) != 0) return info.stx_mnt_id;
  return (MountId{1} << 63) | makedev(info.stx_dev_major, info.stx_dev_minor);
}

[[noreturn]] void failAtMountPoint(const fs::path& shown) {
  throw PathFailure(windowsForm(shown.string()), kMountPointLeftAlone);
}

void removeEntry(int parentFd, const FolderEntry& entry, MountId mount, const fs::path& shown);

void removeContents(int folderFd, MountId mount, const fs::path& shown, bool hiddenLast) {
  std::vector<FolderEntry> entries;
  if (int error = listFolder(folderFd, entries)) fail(shown, error);
  if (hiddenLast) {
    std::stable_partition(entries.begin(), entries.end(),
                          [](const FolderEntry& entry) { return !isHidden(entry.name); });
  }
  for (const auto& entry : entries) removeEntry(folderFd, entry, mount, shown / entry.name);
}

void removeFolderEntry(int parentFd, const std::string& name, MountId mount,
                       const fs::path& shown) {
  FileDescriptor folder = openFolderAt(parentFd, name.c_str());
  if (!folder.valid()) {
    if (errno == ENOENT) return;
    // Something else took the folder's place meanwhile: that entry goes, never what it points to.
    if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parentFd, name.c_str(), 0) == 0) return;
    if (errno == EBUSY) failAtMountPoint(shown);
    fail(shown, errno);
  }
  // A folder on another mount (another file system, or a bind mount of a folder of this one) is
  // not the removed folder's own: the walk stops there.
  if (mountOf(folder.get(), shown) != mount) failAtMountPoint(shown);
  removeContents(folder.get(), mount, shown, false);
  if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    if (errno == EBUSY) failAtMountPoint(shown);
    fail(shown, errno);
  }
}

void removeEntry(int parentFd, const FolderEntry& entry, MountId mount, const fs::path& shown) {
  if (entry.type != fs::file_type::directory) {
    if (::unlinkat(parentFd, entry.name.c_str(), 0) == 0 || errno == ENOENT) return;
    // A file with another file bind-mounted over it.
    if (errno == EBUSY) failAtMountPoint(shown);
    if (errno != EISDIR) fail(shown, errno);
  }
  removeFolderEntry(parentFd, entry.name, mount, shown);
}

// Seeded from the kernel's random source directly: std::random_device would tie the program to
// a newer C library than it otherwise needs.
std::uint64_t randomSeed() {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    seed = static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(::time(nullptr));
  }
  return seed;
}

std::string randomSuffix() {
  static thread_local std::mt19937_64 random{randomSeed()};
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (std::size_t i = 0; i < kTemporarySuffixLength; ++i)
    suffix += kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

// Removes the temporary files of earlier replacements of the name that were cut short (a process
// killed between creating one and renaming it). Only one instance of the program runs, so none
// of them is still being written.
void removeLeftTemporaries(int folderFd, const std::string& prefix) {
  std::vector<FolderEntry> entries;
  if (listFolder(folderFd, entries) != 0) return;
  for (const auto& entry : entries) {
    if (entry.type == fs::file_type::regular &&
        entry.name.size() == prefix.size() + kTemporarySuffixLength &&
        entry.name.starts_with(prefix)) {
      ::unlinkat(folderFd, entry.name.c_str(), 0);
    }
  }
}

// The permission bits a replaced file gets: the old file's when it is an ordinary file and the
// caller's umask decides, else none to set (the umask applied at creation stands).
bool bitsToKeep(int folderFd, const std::string& name, FileAccess access, mode_t& bits) {
  if (access == FileAccess::OwnerOnly) {
    bits = S_IRUSR | S_IWUSR;
    return true;
  }
  struct stat info;
  if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return false;
  bits = info.st_mode & 07777;
  return true;
}

// The entry is an ordinary file (not reached through a link) that already holds exactly these
// bytes, with the bits it is to have: writing it again would change nothing but cost a flush.
bool alreadyHolds(int folderFd, const std::string& name, const std::string& bytes,
                  FileAccess access) {
  FileDescriptor file(
      ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) != bytes.size()) {
    return false;
  }
  if (access == FileAccess::OwnerOnly && (info.st_mode & 07777) != (S_IRUSR | S_IWUSR))
    return false;
  std::string held;
  return readAll(file.get(), held) == 0 && held == bytes;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int FileDescriptor::close() {
  int result = ::close(fd_);
  fd_ = -1;
  return result;
}

int writeAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t written = ::write(fd, data + done, size - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

int readAll(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

int listFolder(int folderFd, std::vector<FolderEntry>& entries) {
  entries.clear();
  // The stream gets a descriptor of its own: closing it leaves the caller's open.
  int own = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return errno;
  DIR* stream = ::fdopendir(own);
  if (stream == nullptr) {
    int error = errno;
    ::close(own);
    return error;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      entries.push_back({name, ownType(own, entry->d_name, entry->d_type)});
    }
    errno = 0;
  }
  int error = errno;
  ::closedir(stream);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return error;
}

std::vector<FolderEntry> listFolder(const fs::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) fail(folder, errno);
  std::vector<FolderEntry> entries;
  if (int error = listFolder(fd.get(), entries)) fail(folder, error);
  return entries;
}

FileDescriptor openFolderAt(int at, const char* name) {
  return FileDescriptor(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor openFolderBeneath(int top, const std::string& relative) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV;
  const char* path = relative.empty() ? "." : relative.c_str();
  return FileDescriptor(static_cast<int>(::syscall(SYS_openat2, top, path, &how, sizeof how)));
}

void removeContentsAt(int folderFd, const fs::path& shown) {
  removeContents(folderFd, mountOf(folderFd, shown), shown, true);
}

void removeEntryAt(int parentFd, const std::string& name, const fs::path& shown) {
  removeEntry(parentFd, {name, fs::file_type::unknown}, mountOf(parentFd, shown), shown);
}

void replaceFileAt(int folderFd, const std::string& name, const std::string& bytes,
                   FileAccess access, const std::string& shown) {
  auto fail = [&](int errorNumber) { throw PathFailure(shown, errorNumber); };
  // A hidden name, so that nothing reading the folder (an autostart scan) takes it for an entry.
  const std::string prefix = "." + name + kTemporaryMark;
  removeLeftTemporaries(folderFd, prefix);
  if (alreadyHolds(folderFd, name, bytes, access)) return;
  mode_t bits = 0;
  const bool setBits = bitsToKeep(folderFd, name, access, bits);
  const mode_t createMode = access == FileAccess::OwnerOnly ? S_IRUSR | S_IWUSR : 0666;
  std::string temporaryName;
  FileDescriptor temporary;
  for (int attempt = 0; attempt < 100 && !temporary.valid(); ++attempt) {
    temporaryName = prefix + randomSuffix();
    temporary =
        FileDescriptor(::openat(folderFd, temporaryName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode));
    if (!temporary.valid() && errno != EEXIST) fail(errno);
  }
  if (!temporary.valid()) fail(EEXIST);
  try {
    if (int error = writeAll(temporary.get(), bytes.data(), bytes.size())) fail(error);
    if (setBits && ::fchmod(temporary.get(), bits) != 0) fail(errno);
    if (::fsync(temporary.get()) != 0) fail(errno);
    if (temporary.close() != 0) fail(errno);
    if (::renameat(folderFd, temporaryName.c_str(), folderFd, name.c_str()) != 0) fail(errno);
  } catch (...) {
    ::unlinkat(folderFd, temporaryName.c_str(), 0);
    throw;
  }
  // The rename itself reaches the disk before the caller goes on: what the run does next (the
  // removal of the unfinished-run mark, the old installation's) must not outlive it in a power
  // cut.
  if (int error = flushFolder(folderFd)) fail(error);
}

bool makeFolderPath(const std::filesystem::path& folder, std::error_code& error) {
  error.clear();
  std::filesystem::path reached;
  bool made = false;
  for (const auto& part : folder) {
    reached /= part;
    if (part == reached.root_path() || part == "." || part.empty()) continue;
    made = ::mkdir(reached.c_str(), kNewFolderMode) == 0;
    if (!made && errno != EEXIST) {
      error.assign(errno, std::generic_category());
      return false;
    }
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error.assign(ENOTDIR, std::generic_category());
    return false;
  }
  return made;
}

}  // namespace norvel
