/*
 * Builds a run's services from its surroundings and lets tests replace single ones. The
 * constructor owns the drive map, the Linux file system and the log. Wine, the native command
 * runner and the RunServices bundle are made on first request and kept in optionals. Each use…
 * call drops the kept layers built over what it replaces, so the next request builds them anew.
 */
#include "run/run_environment.h"

#include "platform/failure.h"
#include "platform/program_folder.h"
#include "platform/system_folders.h"
#include "run/chinese_locale.h"

namespace norvel {
namespace {

// An empty path gives a memory log; when the file cannot be opened, the log falls back to memory
// or the Failure is thrown again with the path and reason added.
std::unique_ptr<InstallLog> openLog(const RunSurroundings& surroundings) {
  if (surroundings.logFile.empty()) return std::make_unique<InstallLog>();
  try {
    return std::make_unique<InstallLog>(surroundings.logFile);
  } catch (const Failure& failure) {
    if (surroundings.logInMemoryWhenUnusable) return std::make_unique<InstallLog>();
    throw Failure(kLogUnusable + surroundings.logFile.string() + kReasonSeparator + failure.what());
  }
}

}  // namespace

RunSurroundings RunSurroundings::ofThisProcess() {
  RunSurroundings surroundings;
  surroundings.prefix = DriveMap::defaultPrefix();
  surroundings.programFolder = norvel::programFolder();
  surroundings.autostartDir = userAutostartDir();
  surroundings.earlierAutostartDirs = norvel::earlierAutostartDirs();
  surroundings.lockFile = InstanceLock::defaultFile();
  surroundings.logFile = InstallLog::defaultPath();
  surroundings.wine = findWine();
  surroundings.chineseLocale = chineseLocaleInstalled();
  return surroundings;
}

// Members are set up in declaration order: surroundings_ is moved in before drives_ reads its
// prefix, and drives_ comes before linuxFiles_, which is built on it.
RunEnvironment::RunEnvironment(RunSurroundings surroundings, EventPump& events)
    : surroundings_(std::move(surroundings)),
      drives_(surroundings_.prefix),
      linuxFiles_(drives_),
      ownLog_(openLog(surroundings_)),
      files_(&linuxFiles_),
      launcher_(&posixLauncher_),
      log_(ownLog_.get()),
      events_(&events) {}

// Both hold references to the files, launcher, Wine, log or event pump that a use… call replaces.
void RunEnvironment::rebuildAbove() {
  services_.reset();
  native_.reset();
}

void RunEnvironment::useFiles(FileSystem& files) {
  rebuildAbove();
  files_ = &files;
}

void RunEnvironment::useLauncher(ProcessLauncher& launcher) {
  rebuildAbove();
  launcher_ = &launcher;
}

void RunEnvironment::useLog(InstallLog& log) {
  rebuildAbove();
  // An owned Wine was built over the old log, so it is dropped too; a Wine given through useWine
  // stays.
  if (ownWine_) {
    ownWine_.reset();
    wine_ = nullptr;
  }
  log_ = &log;
}

void RunEnvironment::useWine(Wine& wine) {
  rebuildAbove();
  ownWine_.reset();
  wine_ = &wine;
}

void RunEnvironment::useCommands(CommandRunner& commands) {
  // The native runner does not use the command runner, so only the bundle is dropped.
  services_.reset();
  commands_ = &commands;
}

void RunEnvironment::useEvents(EventPump& events) {
  rebuildAbove();
  events_ = &events;
}

Wine& RunEnvironment::wine() {
  if (wine_ == nullptr) {
    // Built on first request, from the surroundings and the log chosen at that moment.
    ownWine_.emplace(surroundings_.wine, surroundings_.chineseLocale, surroundings_.prefix, *log_);
    wine_ = &*ownWine_;
  }
  return *wine_;
}

CommandRunner& RunEnvironment::nativeCommands() {
  if (!native_) native_.emplace(*files_, *launcher_, wine(), *events_);
  return *native_;
}

CommandRunner& RunEnvironment::commands() {
  return commands_ != nullptr ? *commands_ : nativeCommands();
}

RunServices& RunEnvironment::services() {
  if (!services_) {
    // Each reference is taken through the getters, so a replacement given earlier, or a lazily
    // built Wine and runner, goes in.
    services_.emplace(RunServices{files(), commands(), events(), log(), wine(),
                                  surroundings_.prefix, surroundings_.autostartDir,
                                  surroundings_.programFolder,
                                  surroundings_.lockFile.parent_path()});
  }
  return *services_;
}

}  // namespace norvel
