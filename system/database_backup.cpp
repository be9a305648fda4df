#include "system/database_backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/drive_map.h"
#include "platform/entry_access.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/folder_making.h"
#include "platform/program_run.h"
#include "platform/system_folders.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr char kArchiveStart[] = "backup-";
constexpr char kArchiveEnd[] = ".tar.gz";
constexpr char kWorkFolderTemplate[] = ".backup-XXXXXX";
constexpr char kWorkArchive[] = "archive.tar.gz";
constexpr auto kTarTimeLimit = std::chrono::minutes(30);
// Archives made within the same second get a number after their time.
constexpr int kSameSecondArchives = 100;
// The archive holds the administrator's password (in serverfile.mdb): it and its folder are for
// their owner alone, whatever the umask.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
constexpr char kOwnedByOther[] = "属于其他用户，备份不放在这里";

[[noreturn]] void fail(const fs::path& path, int error) {
  throw PathFailure(windowsForm(path.string()), error);
}

// A private folder (0700) made inside the folder, removed with what is left in it when the
// scope ends.
class WorkFolder {
 public:
  explicit WorkFolder(const fs::path& inside) {
    std::string name = (inside / kWorkFolderTemplate).string();
    if (::mkdtemp(name.data()) == nullptr) fail(inside, errno);
    path_ = name;
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Moves the finished archive to its name in the backup folder, never over an existing file.
fs::path putInPlace(const fs::path& made, const fs::path& backupFolder) {
  const std::string stem = kArchiveStart + runTimestamp();
  for (int i = 0; i < kSameSecondArchives; ++i) {
    const fs::path archive =
        backupFolder / (stem + (i == 0 ? "" : "-" + std::to_string(i)) + kArchiveEnd);
    const int error = moveWithoutReplacing(made, archive);
    if (error == 0) return archive;
    if (error != EEXIST) fail(archive, error);
  }
  fail(backupFolder / (stem + kArchiveEnd), EEXIST);
}

// Makes the backup folder for its owner alone: a missing one is made in a place only the caller or
// root controls, one of the caller's with wider bits is narrowed to rwx------, one that belongs to
// another user (or is a link) is refused.
void makePrivateBackupFolder(const fs::path& folder) {
  makeOwnFolderPath(folder, windowsForm(folder.string()));
  FileDescriptor held = openFolderNoFollow(folder);
  if (!held.valid()) fail(folder, errno);
  struct stat info;
  if (::fstat(held.get(), &info) != 0) fail(folder, errno);
  if (info.st_uid != ::geteuid()) throw PathFailure(windowsForm(folder.string()), kOwnedByOther);
  if ((info.st_mode & 07777) != kPrivateFolderMode &&
      ::fchmod(held.get(), kPrivateFolderMode) != 0) {
    fail(folder, errno);
  }
}

// The made archive, still in the private work folder, for its owner alone before it is moved out.
void makePrivate(const fs::path& file) {
  FileDescriptor held = openFileNoFollow(file);
  if (!held.valid() || ::fchmod(held.get(), kPrivateFileMode) != 0) fail(file, errno);
}

}  // namespace

fs::path archiveServerData(const fs::path& installFolder, const fs::path& backupFolder,
                           EventPump& events, InstallLog& log) {
  std::vector<std::string> present;
  for (const char* folder : kServerDataFolders) {
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(installFolder / folder, error))) {
      present.push_back(folder);
    }
  }
  if (present.empty()) {
    log.info("backup: " + installFolder.string() + " holds no server data to archive");
    return {};
  }
  makePrivateBackupFolder(backupFolder);
  WorkFolder work(backupFolder);
  const fs::path made = work.path() / kWorkArchive;
  ProgramStart tar;
  tar.arguments = {"tar", "-czf", made.string(), "-C", installFolder.string(), "--"};
  tar.arguments.insert(tar.arguments.end(), present.begin(), present.end());
  tar.timeout = kTarTimeLimit;
  std::string commandLine;
  for (const auto& argument : tar.arguments)
    commandLine += (commandLine.empty() ? "" : " ") + argument;
  log.info("command: " + commandLine);
  const ProgramExit exit = runAndWait(tar, events);
  log.info("tar: " + exit.describe());
  if (!exit.succeeded()) throw Failure("tar: " + exit.describe());
  makePrivate(made);
  const fs::path archive = putInPlace(made, backupFolder);
  log.info("backup: " + archive.string());
  return archive;
}

}  // namespace norvel
