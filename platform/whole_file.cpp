#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/file_descriptor.h"

namespace norvel {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, int errorNumber) {
  throw PathFailure(file.string(), errorNumber);
}

// Reads the whole file into bytes (emptied first). Gives 0, or the errno of the open or read
// that failed.
int openAndRead(const std::filesystem::path& file, std::string& bytes) {
  bytes.clear();
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  return readAll(fd.get(), bytes);
}

[[noreturn]] void failNotOrdinary(const std::filesystem::path& file) {
  throw NotOrdinaryFile(file.string(), kNotOrdinaryFile);
}

}  // namespace

std::string readOrdinaryFile(const std::filesystem::path& file) {
  // Looked at before it is opened, so that no device is ever opened; the open does not wait on a
  // pipe put there meanwhile, and what was opened is looked at again.
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) fail(file, errno);
  if (!S_ISREG(status.st_mode)) failNotOrdinary(file);
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) fail(file, errno);
  if (::fstat(fd.get(), &status) != 0) fail(file, errno);
  if (!S_ISREG(status.st_mode)) failNotOrdinary(file);
  std::string bytes;
  if (int error = readAll(fd.get(), bytes)) fail(file, error);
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
  std::string bytes;
  if (int error = openAndRead(file, bytes)) fail(file, error);
  return bytes;
}

bool readFileIfPresent(const std::filesystem::path& file, std::string& bytes) {
  int error = openAndRead(file, bytes);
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
