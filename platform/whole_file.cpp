#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/file_descriptor.h"

namespace norvel {
namespace {

constexpr std::size_t kTemporarySuffixLength = 6;  // the XXXXXX of mkostemp

[[noreturn]] void fail(const std::filesystem::path& file, int errorNumber) {
  throw PathFailure(file.string(), errorNumber);
}

mode_t modeToKeep(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) == 0) return status.st_mode & 07777;
  return 0644;
}

// Makes the rename itself durable; a folder that cannot be synced is no reason to fail.
void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Removes the temporary files of earlier replacements of the file that were cut short (a process
// killed between creating one and renaming it). Only one instance of the program runs, so none
// of them is still being written.
void removeLeftTemporaries(const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix) &&
        it->is_regular_file(error)) {
      std::filesystem::remove(it->path(), error);
    }
  }
}

// Reads everything from the descriptor into bytes. Gives 0, or the errno of the read that failed.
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

// Reads the whole file into bytes (emptied first). Gives 0, or the errno of the open or read
// that failed.
int openAndRead(const std::filesystem::path& file, std::string& bytes) {
  bytes.clear();
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  return readAll(fd.get(), bytes);
}

[[noreturn]] void failNotOrdinary(const std::filesystem::path& file) {
  throw NotOrdinaryFile(file.string() + kNotOrdinaryFile);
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
  // A hidden name, so that nothing reading the folder (an autostart scan) takes it for an entry.
  const std::string prefix = "." + file.filename().string() + ".";
  removeLeftTemporaries(folder, prefix);
  std::string pattern = (folder / (prefix + "XXXXXX")).string();
  FileDescriptor temporary(::mkostemp(pattern.data(), O_CLOEXEC));
  if (temporary.get() < 0) fail(file, errno);
  const std::filesystem::path temporaryPath = pattern;
  try {
    if (int error = writeAll(temporary.get(), bytes.data(), bytes.size())) fail(file, error);
    if (::fchmod(temporary.get(), modeToKeep(file)) != 0) fail(file, errno);
    if (::fsync(temporary.get()) != 0) fail(file, errno);
    if (temporary.close() != 0) fail(file, errno);
    if (::rename(temporaryPath.c_str(), file.c_str()) != 0) fail(file, errno);
  } catch (...) {
    ::unlink(temporaryPath.c_str());
    throw;
  }
  syncFolder(folder);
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
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::Append ? O_APPEND : O_TRUNC);
  FileDescriptor fd(::open(file.c_str(), flags, 0644));
  if (fd.get() < 0) fail(file, errno);
  if (int error = writeAll(fd.get(), bytes.data(), bytes.size())) fail(file, error);
  if (fd.close() != 0) fail(file, errno);
}

}  // namespace norvel
