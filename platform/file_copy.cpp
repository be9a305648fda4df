#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_replace.h"
#include "platform/whole_file.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

std::string shown(const fs::path& path) {
  return windowsForm(path.string());
}

// The most one copy call moves before the copy looks up: small enough to take a few milliseconds
// even from a slow disk, so that BetweenChunks comes often; large enough that the calls cost
// nothing next to the copying.
constexpr size_t kChunkBytes = kCopyChunkBytes;

// Copies up to size bytes at offset at of in to the same offset of out through a buffer; gives
// the bytes copied (0 at the end of in), or -1.
ssize_t copyThroughBuffer(int in, int out, off_t at, size_t size) {
  char buffer[1 << 16];
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(in, buffer, std::min(sizeof buffer, size - done), at + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    for (ssize_t put = 0; put < got;) {
      ssize_t n = ::pwrite(out, buffer + put, got - put, at + done + put);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      put += n;
    }
    done += got;
  }
  return static_cast<ssize_t>(done);
}

// Copies the bytes [from, to) of in to the same place in out, in the kernel where it can
// (copy_file_range), else through a buffer, in chunks with betweenChunks called after each chunk
// that leaves more of the range. Gives the offset reached (short of to when in shrank), or -1.
off_t copyRange(int in, int out, off_t from, off_t to, const BetweenChunks& betweenChunks) {
  bool inKernel = true;
  off_t at = from;
  while (at < to) {
    const size_t chunk = std::min(static_cast<size_t>(to - at), kChunkBytes);
    off64_t inAt = at, outAt = at;
    ssize_t n = inKernel ? ::copy_file_range(in, &inAt, out, &outAt, chunk, 0)
                         : copyThroughBuffer(in, out, at, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && inKernel &&
        (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      inKernel = false;
      continue;
    }
    if (n < 0) return -1;
    if (n == 0) return at;  // the file shrank while it was copied
    at += n;
    if (at < to && betweenChunks) betweenChunks();
  }
  return at;
}

// True when the file may have holes: fewer blocks hold it than its length needs. A file whose
// blocks cover its length is copied whole without asking where its data lies, which saves three
// calls on each of the many small files of a package.
bool mayHaveHoles(const struct stat& info) {
  return static_cast<std::uint64_t>(info.st_blocks) * 512 <
         static_cast<std::uint64_t>(info.st_size);
}

// Copies the bytes of in to out, its holes kept as holes: only the data the file system reports
// (SEEK_DATA, SEEK_HOLE) is copied, and the copy is then given the source's length. A file system
// that cannot report holes has its file copied whole. out is new and empty.
bool copyBytes(int in, int out, const struct stat& info, const BetweenChunks& betweenChunks) {
  off_t size = info.st_size;
  if (!mayHaveHoles(info)) {
    // Written from the start, so the copy is as long as what was read: no length to set.
    return copyRange(in, out, 0, size, betweenChunks) >= 0;
  }
  off_t at = 0;
  while (at < size) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // nothing but a hole is left
    if (data < 0 || data > size) data = at;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    const off_t reached = copyRange(in, out, data, hole, betweenChunks);
    if (reached < 0) return false;
    if (reached < hole) {
      size = reached;  // the file shrank while it was copied
      break;
    }
    at = hole;
    if (at < size && betweenChunks) betweenChunks();
  }
  return ::ftruncate(out, size) == 0;
}

// The source's status, refused unless it is an ordinary file.
struct stat ordinarySource(int in, const fs::path& source) {
  struct stat info;
  if (::fstat(in, &info) != 0) throw PathFailure(shown(source), errno);
  if (!S_ISREG(info.st_mode)) throw PathFailure(shown(source), kNotOrdinaryFile);
  return info;
}

// The owner may always write the copy: a package from read-only media (a CD, an ISO image) must
// become an installation whose programs can write their own files.
mode_t copyMode(const struct stat& source) {
  return (source.st_mode & 07777) | S_IWUSR;
}

}  // namespace

bool copyToNewFileAt(int in, const fs::path& source, int folderFd, const std::string& name,
                     const fs::path& destination, const BetweenChunks& betweenChunks) {
  const struct stat info = ordinarySource(in, source);
  FileDescriptor out(::openat(folderFd, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              copyMode(info)));
  if (out.get() < 0 && errno == EEXIST) return false;
  if (out.get() < 0) throw PathFailure(shown(destination), errno);
  bool copied = false;
  try {
    copied = copyBytes(in, out.get(), info, betweenChunks);
  } catch (...) {
    ::unlinkat(folderFd, name.c_str(), 0);
    throw;
  }
  int error = errno;
  int closed = out.close();  // releases the descriptor even when it reports an error
  if (copied && closed != 0) {
    copied = false;
    error = errno;
  }
  if (!copied) {
    ::unlinkat(folderFd, name.c_str(), 0);
    throw PathFailure(shown(destination), error);
  }
  return true;
}

void copyOverEntryAt(int in, const fs::path& source, int folderFd, const std::string& name,
                     const fs::path& destination, const BetweenChunks& betweenChunks) {
  const struct stat info = ordinarySource(in, source);
  if (::lseek(in, 0, SEEK_SET) != 0) throw PathFailure(shown(source), errno);
  Replacement how;
  how.createMode = copyMode(info);
  // What a copy writes lies in an installation not finished yet, which is flushed whole before it
  // takes its place.
  how.flushed = false;
  replaceEntryAt(
      folderFd, name, how,
      [&](int out) {
        if (!copyBytes(in, out, info, betweenChunks)) throw PathFailure(shown(destination), errno);
      },
      shown(destination));
}

}  // namespace norvel
