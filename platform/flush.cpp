#include "platform/flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <vector>

#include "platform/event_pump.h"

namespace norvel {

// One syncfs of the file system the folder lies on: it writes the whole tree's files and folders
// in one journal commit, where a flush per file costs a commit each (bench/durable-flush.sh
// measures both on a package). The tree lies on one file system: a staged installation is made by
// the program and holds no mount point.
int flushFolderTree(int folderFd) {
  return ::syncfs(folderFd) == 0 ? 0 : errno;
}

int flushFolder(int folderFd) {
  if (::fsync(folderFd) == 0) return 0;
  // A file system that cannot flush a folder (some network ones) keeps its names as it may.
  return errno == EINVAL || errno == EROFS ? 0 : errno;
}

void startWriteback(int fd) {
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int flushAnswering(const std::function<int()>& flush, const std::function<void()>& keepAnswering) {
  std::future<int> flushed = std::async(std::launch::async, flush);
  waitAnswering(
      [&](std::chrono::milliseconds most) {
        return flushed.wait_for(most) == std::future_status::ready;
      },
      keepAnswering);
  return flushed.get();
}

}  // namespace norvel
