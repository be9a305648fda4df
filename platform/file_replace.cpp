#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

#include "platform/descriptor_io.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/flush.h"
#include "platform/folder_listing.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kTemporaryMark[] = ".norvel-new-";
constexpr std::size_t kTemporarySuffixLength = 8;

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

// A hidden name, so that nothing reading the folder (an autostart scan) takes it for an entry.
std::string temporaryPrefix(const std::string& name) {
  return "." + name + kTemporaryMark;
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

// Creates a new temporary file for the name in the folder; gives it with its name.
std::pair<FileDescriptor, std::string> createTemporary(int folderFd, const std::string& prefix,
                                                       mode_t mode, const std::string& shown) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporaryName = prefix + randomSuffix();
    FileDescriptor temporary(::openat(folderFd, temporaryName.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (temporary.valid()) return {std::move(temporary), temporaryName};
    if (errno != EEXIST) throw PathFailure(shown, errno);
  }
  throw PathFailure(shown, EEXIST);
}

// The permission bits a replaced file gets: the old file's when it is an ordinary file and the
// caller's umask decides, else none to set (the umask applied at creation stands).
std::optional<mode_t> bitsToKeep(int folderFd, const std::string& name, FileAccess access) {
  if (access == FileAccess::OwnerOnly) return S_IRUSR | S_IWUSR;
  struct stat info;
  if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return info.st_mode & 07777;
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

// replaceEntryAt once the left temporaries are gone.
void replaceEntry(int folderFd, const std::string& name, const Replacement& how,
                  const FillFile& fill, const std::string& shown) {
  auto fail = [&](int errorNumber) { throw PathFailure(shown, errorNumber); };
  auto [temporary, temporaryName] =
      createTemporary(folderFd, temporaryPrefix(name), how.createMode, shown);
  try {
    fill(temporary.get());
    if (how.bits && ::fchmod(temporary.get(), *how.bits) != 0) fail(errno);
    if (how.flushed && ::fsync(temporary.get()) != 0) fail(errno);
    if (temporary.close() != 0) fail(errno);
    if (::renameat(folderFd, temporaryName.c_str(), folderFd, name.c_str()) != 0) fail(errno);
  } catch (...) {
    ::unlinkat(folderFd, temporaryName.c_str(), 0);
    throw;
  }
  // The rename itself reaches the disk before the caller goes on: what the run does next (the
  // removal of the unfinished-run mark, the old installation's) must not outlive it in a power
  // cut.
  if (!how.flushed) return;
  if (int error = flushFolder(folderFd)) fail(error);
}

}  // namespace

void replaceEntryAt(int folderFd, const std::string& name, const Replacement& how,
                    const FillFile& fill, const std::string& shown) {
  removeLeftTemporaries(folderFd, temporaryPrefix(name));
  replaceEntry(folderFd, name, how, fill, shown);
}

void replaceFileAt(int folderFd, const std::string& name, const std::string& bytes,
                   FileAccess access, const std::string& shown) {
  removeLeftTemporaries(folderFd, temporaryPrefix(name));
  if (alreadyHolds(folderFd, name, bytes, access)) return;
  Replacement how;
  how.createMode = access == FileAccess::OwnerOnly ? S_IRUSR | S_IWUSR : 0666;
  how.bits = bitsToKeep(folderFd, name, access);
  replaceEntry(
      folderFd, name, how,
      [&](int fd) {
        if (int error = writeAll(fd, bytes.data(), bytes.size())) throw PathFailure(shown, error);
      },
      shown);
}

bool isReplacementTemporary(const std::string& name) {
  const std::size_t mark = name.rfind(kTemporaryMark);
  return isHidden(name) && mark != std::string::npos &&
         name.size() == mark + sizeof kTemporaryMark - 1 + kTemporarySuffixLength;
}

}  // namespace norvel
