#include "platform/install_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/failure.h"
#include "platform/folder_making.h"
#include "platform/folder_trust.h"
#include "platform/system_folders.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kLogIsLink[] = "是符号链接，日志不写入链接";
constexpr const char kLogNotOrdinary[] = "不是普通文件（管道、设备或文件夹），日志只写入普通文件";
constexpr const char kLogHasOtherNames[] =
    "是另一个文件的硬链接（有多个名称），日志不写入其中，请另选日志文件";

std::string timestamp(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

fs::path stateHome() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state == '/') return state;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".local" / "state";
}

// Looked at before it is opened, so that no device is opened and a pipe is never waited on (the
// open does not wait either, should one be put there meanwhile), and again once open.
void refuseNonOrdinary(const fs::path& file, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) throw PathFailure(file.string(), kLogNotOrdinary);
  // Another name of some other file: the lines would land in that file.
  if (info.st_nlink > 1) throw PathFailure(file.string(), kLogHasOtherNames);
}

int openLogFile(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) refuseNonOrdinary(file, info);
  int fd =
      ::open(file.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ELOOP) throw PathFailure(file.string(), kLogIsLink);
  if (fd < 0 && errno == ENXIO) throw PathFailure(file.string(), kLogNotOrdinary);
  if (fd < 0) throw PathFailure(file.string(), errno);
  try {
    if (::fstat(fd, &info) != 0) throw PathFailure(file.string(), errno);
    refuseNonOrdinary(file, info);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return fd;
}

}  // namespace

InstallLog::InstallLog(const fs::path& file) : path_(file) {
  // Nothing is made before the place is known to be the caller's: root with another user's HOME
  // must not leave a folder of root's in that user's home.
  if (file.has_parent_path()) makeOwnFolderPath(file.parent_path(), file.string());
  // A folder that someone else may change could have the log swapped for a link meanwhile.
  if (auto open = folderOthersMayChange(file.parent_path().empty() ? "." : file.parent_path())) {
    throw PathFailure(file.string(), othersMayChangeReason(open->string()));
  }
  // Never written through a link: one planted at the log's name would send the lines into any
  // file the user may write.
  int fd = openLogFile(file);
  file_ = ::fdopen(fd, "a");
  if (file_ == nullptr) {
    int fdopenError = errno;
    ::close(fd);
    throw PathFailure(file.string(), fdopenError);
  }
}

InstallLog::~InstallLog() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string runTimestamp() {
  return timestamp("%Y%m%d-%H%M%S");
}

fs::path InstallLog::defaultPath() {
  return stateHome() / "norvel-setup" / ("setup-" + runTimestamp() + ".log");
}

void InstallLog::write(const char* level, const std::string& text) {
  std::string line = timestamp("%Y-%m-%d %H:%M:%S") + " " + level + " " + text;
  lines_.push_back(line);
  if (file_ != nullptr) {
    std::fputs((line + "\n").c_str(), file_);
    std::fflush(file_);
  }
}

}  // namespace norvel
