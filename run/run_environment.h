#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/install_log.h"
#include "platform/instance_lock.h"
#include "platform/program_run.h"
#include "run/command_runner.h"
#include "run/run_context.h"
#include "wine/wine.h"

namespace norvel {

// Where a run's things are and which Wine it uses, as the process's environment names them. A
// front end may change single places (the command line's --prefix and --log); tests give
// temporary folders and the recording Wine.
struct RunSurroundings {
  std::filesystem::path prefix;  // the drive prefix
  std::string programFolder;     // ProgramFolder: where the package folders are
  std::filesystem::path autostartDir;
  std::vector<std::filesystem::path> earlierAutostartDirs;  // cleared of entries on uninstall
  std::filesystem::path lockFile = InstanceLock::defaultFile();
  std::filesystem::path logFile;  // empty: the log stays in memory
  // What a log file that cannot be opened leads to: a Failure, or a log kept in memory.
  bool logInMemoryWhenUnusable = false;
  WineLookup wine;
  bool chineseLocale = false;

  // Every place from the environment: NORVEL_PREFIX or WINEPREFIX, the XDG folders, the running
  // executable's folder; the log file is named for a run starting now.
  static RunSurroundings ofThisProcess();
};

// Shown when the install log cannot be opened, before the path and the reason.
inline constexpr char kLogUnusable[] = "无法打开安装日志 ";

// Builds every service of a run in one place, from its surroundings: the drive map and file
// system on the prefix, the install log, Wine, the launcher and the command runner. A front end
// brings only how its window answers while the run waits; what the run shows and asks goes to the
// front end RunInstallation is given. A test replaces single services through the use… calls;
// what is built on a replaced one (the command runner on the file system, Wine on the log)
// follows it.
class RunEnvironment {
 public:
  // Opens the log file of the surroundings; throws Failure ("无法打开安装日志 <file>：<reason>")
  // when it cannot, unless the surroundings keep the log in memory then.
  RunEnvironment(RunSurroundings surroundings, EventPump& events);
  RunEnvironment(const RunEnvironment&) = delete;
  RunEnvironment& operator=(const RunEnvironment&) = delete;

  void useFiles(FileSystem& files);
  void useLauncher(ProcessLauncher& launcher);
  void useLog(InstallLog& log);
  void useWine(Wine& wine);
  void useCommands(CommandRunner& commands);
  void useEvents(EventPump& events);

  const RunSurroundings& surroundings() const { return surroundings_; }
  const DriveMap& drives() const { return drives_; }
  FileSystem& files() { return *files_; }
  ProcessLauncher& launcher() { return *launcher_; }
  InstallLog& log() { return *log_; }
  EventPump& events() { return *events_; }
  Wine& wine();
  // The command runner: the replacement given, else the native one over the chosen services.
  CommandRunner& commands();
  // The native command runner over the chosen file system, launcher, Wine and event pump, for a
  // front end that hands some commands on to it.
  CommandRunner& nativeCommands();

  // The services as chosen. A use… call afterwards builds them anew: take them after the last.
  RunServices& services();

 private:
  // Forgets what is built on the chosen services, so that the next question builds it anew.
  void rebuildAbove();

  RunSurroundings surroundings_;
  DriveMap drives_;
  LinuxFileSystem linuxFiles_;
  PosixLauncher posixLauncher_;
  std::unique_ptr<InstallLog> ownLog_;
  std::optional<Wine> ownWine_;
  std::optional<NativeCommandRunner> native_;
  std::optional<RunServices> services_;

  FileSystem* files_;
  ProcessLauncher* launcher_;
  InstallLog* log_;
  Wine* wine_ = nullptr;
  CommandRunner* commands_ = nullptr;
  EventPump* events_;
};

}  // namespace norvel
