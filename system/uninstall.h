#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/install_log.h"
#include "run/command_runner.h"
#include "run/form.h"
#include "run/message_box.h"
#include "run/steps.h"
#include "wine/wine.h"

namespace norvel {

// Where the autostart values and their login entries live.
struct AutostartPlaces {
  std::filesystem::path prefix;        // the registry store is <prefix>/norvel-registry.reg
  std::filesystem::path autostartDir;  // $XDG_CONFIG_HOME/autostart
  std::vector<std::filesystem::path> earlierAutostartDirs;  // where an earlier version put them
};

// Gives true when the drive prefix is there. Otherwise shows "驱动器目录 <prefix> 不存在。" and
// gives false: the uninstall never lays out a prefix of its own.
bool checkPrefixExists(MessageBox& messages, const std::filesystem::path& prefix);

// The uninstall button: refuses a prefix that is not there (checkPrefixExists); asks
// "确要卸载文件传输系统客户软件吗？"; on Yes removes the client's value "NorvelF" from the Run key
// (the program's own store, where a prefix without a store gets none, and Wine's registry when
// there is a Wine) and its login entries (the user's, and those an earlier version left), then
// tells the user the result; the failure message names what could not be removed. Returns true
// when it removed (or there was nothing to remove), false on a missing prefix, on No or on
// failure.
bool uninstallClient(MessageBox& messages, const AutostartPlaces& places, Wine& wine,
                     EventPump& events, InstallLog& log);

// The installation that `uninstall --files` removes, as the caller found it (the caller has
// refused the places no installation may be in).
struct InstalledFiles {
  std::string installFolder;           // Windows form
  std::filesystem::path nativeFolder;  // where its programs start
  bool folderExists = false;
  std::optional<InstallationKind> kind;
  // Where a server's databases are archived before anything is removed; empty: no archive.
  std::filesystem::path backupFolder;
  // The install folder and the folder it sits in, open as the installation's gate handed them
  // over; -1 when not there. The removal's mark is written only through the first.
  int folderFd = -1;
  int parentFd = -1;
  // What ended runs left beside the install folder (entries of parentFd), removed with it.
  std::vector<std::string> leftoverNames;
};

// What `uninstall --files` did.
struct FilesUninstall {
  bool confirmed = false;     // the question was answered Yes
  bool backupFailed = false;  // the archive could not be made: nothing was removed
  std::string mountPoint;     // refused, nothing changed: the mount point in the folder
  bool folderRemoved = false;
  bool wineStepsRan = false;  // a control was unregistered under Wine
  std::filesystem::path backupArchive;
  std::vector<FailedStep> failures;
};

// The system services `uninstall --files` works with.
struct UninstallServices {
  MessageBox& messages;
  FileSystem& files;
  CommandRunner& commands;  // the folder's removal and the controls' unregistration
  Wine& wine;
  EventPump& events;
  InstallLog& log;
};

// Removes a whole installation: asks "确要卸载文件传输系统并删除安装文件夹 <folder> 吗？" (No is
// the default); for a server first archives its databases (date and SerFile) into <backup
// folder>/backup-<YYYYMMDD-HHMMSS>.tar.gz and says where (when that fails nothing is removed);
// removes the client's Run value and login entries as the uninstall button does, and the server's
// too for a server, but only those that start the program in this install folder (those of an
// installation elsewhere stay); unregisters the six controls under Wine (regsvr32 /u); empties the
// install folder with the run's own removal and removes it. Each step that fails is recorded and
// the others go on; the closing message says which failed.
FilesUninstall uninstallWithFiles(UninstallServices& services, const AutostartPlaces& places,
                                  const InstalledFiles& installed);

}  // namespace norvel
