#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_io.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/file_replace.h"

namespace norvel {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, int errorNumber) {
  throw PathFailure(file.string(), errorNumber);
}

[[noreturn]] void failNotOrdinary(const std::filesystem::path& file) {
  throw NotOrdinaryFile(file.string(), kNotOrdinaryFile);
}

[[noreturn]] void failTooLarge(const std::filesystem::path& file, std::uint64_t limit) {
  throw FileTooLarge(file.string(),
                     kFileTooLargeStart + std::to_string(limit / 1024) + kFileTooLargeEnd);
}

// Reads an ordinary file whole without ever waiting. It is looked at before it is opened, so that
// no device is ever opened and a pipe is never waited on; the open does not wait on a pipe put
// there meanwhile, and what was opened is looked at again. Gives 0, or the errno of a stat, open
// or read that failed; throws NotOrdinaryFile for anything but an ordinary file, and FileTooLarge
// for one larger than limit bytes (before reading it).
int readWithoutWaiting(const std::filesystem::path& file, std::string& bytes, std::uint64_t limit) {
  bytes.clear();
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) failNotOrdinary(file);
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return errno;
  if (::fstat(fd.get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) failNotOrdinary(file);
  if (static_cast<std::uint64_t>(status.st_size) > limit) failTooLarge(file, limit);
  return readAll(fd.get(), bytes);
}

}  // namespace

std::string readOrdinaryFile(const std::filesystem::path& file, std::uint64_t limit) {
  std::string bytes;
  if (int error = readWithoutWaiting(file, bytes, limit)) fail(file, error);
  if (bytes.size() > limit) failTooLarge(file, limit);
  return bytes;
}

void replaceFileAtomically(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.valid()) fail(file, errno);
  replaceFileAt(folderFd.get(), file.filename().string(), bytes, FileAccess::FollowUmask,
                file.string());
}

std::string readWholeFile(const std::filesystem::path& file) {
  return readOrdinaryFile(file);
}

bool readFileIfPresent(const std::filesystem::path& file, std::string& bytes) {
  int error = readWithoutWaiting(file, bytes, kNoSizeLimit);
  if (error == ENOENT || error == ENOTDIR) return false;
  if (error) fail(file, error);
  return true;
}

void writeWholeFile(const std::filesystem::path& file, const std::string& bytes, WriteMode mode) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC |
              (mode == WriteMode::Append             ? O_APPEND
               : mode == WriteMode::CreateUnfinished ? O_EXCL
                                                     : O_TRUNC);
  const bool ownerOnly = mode == WriteMode::ReplaceOwnerOnly;
  FileDescriptor fd(::open(file.c_str(), flags, ownerOnly ? 0600 : 0666));
  if (fd.get() < 0) fail(file, errno);
  if (ownerOnly && ::fchmod(fd.get(), 0600) != 0) fail(file, errno);
  if (int error = writeAll(fd.get(), bytes.data(), bytes.size())) fail(file, error);
  if (fd.close() != 0) fail(file, errno);
}

}  // namespace norvel
