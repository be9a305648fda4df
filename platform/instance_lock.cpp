#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/failure.h"
#include "platform/folder_making.h"
#include "platform/folder_trust.h"
#include "platform/system_folders.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kRootLockFolder[] = "/run/norvel-setup";
constexpr const char kPrivateLockFolder[] = "norvel-setup-lock";

fs::path stateHome() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state == '/') return state;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr && *home == '/' ? home : "/") / ".local" / "state";
}

// Makes the lock's own folder when it is missing, for the caller alone (rwx------), and only in a
// place the caller or root alone controls. Throws PathFailure naming the lock file when the
// folder cannot be made.
void makePrivateFolder(const fs::path& file) {
  const fs::path folder = file.parent_path();
  makeOwnFolderPath(folder.parent_path(), file.string());
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    throw PathFailure(file.string(), errno);
  }
}

}  // namespace

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::acquire() {
  if (fd_ >= 0) return true;
  const fs::path folder = file_.parent_path();
  std::error_code error;
  if (!fs::exists(folder, error)) makePrivateFolder(file_);
  // In a folder that another user may change, the lock could be taken away or put in the way:
  // the program does not run without a lock of its own.
  if (auto open = folderOthersMayChange(folder)) {
    throw PathFailure(file_.string(), othersMayChangeReason(open->string()));
  }
  int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw PathFailure(file_.string(), errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    ::close(fd);
    if (reason == EWOULDBLOCK) return false;
    throw PathFailure(file_.string(), reason);
  }
  fd_ = fd;
  return true;
}

fs::path InstanceLock::defaultFile() {
  const std::string name = "norvel-setup-" + std::to_string(::getuid()) + ".lock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return fs::path(runtime) / name;
  if (::geteuid() == 0) return fs::path(kRootLockFolder) / name;
  return stateHome() / kPrivateLockFolder / name;
}

}  // namespace norvel
