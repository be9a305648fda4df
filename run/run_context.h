#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/install_log.h"
#include "platform/instance_lock.h"
#include "run/command_runner.h"
#include "run/message_box.h"
#include "run/run_front_end.h"
#include "run/run_settings.h"
#include "run/stage_outcome.h"
#include "run/steps.h"
#include "wine/wine.h"

namespace norvel {

// The hidden file in an install folder that marks an installation begun and not finished, or a
// removal of one begun and not finished: either way the folder is still known as an installation
// (the next run replaces it, `uninstall --files` removes it).
inline constexpr const char kIncompleteMark[] = ".norvel-setup-incomplete";

// What the package scan found: the root files, and each subfolder (at any depth below the
// package root) with its own files. Paths and names are in Windows form.
struct PackageFolder {
  std::string sourcePath;    // full path below PackageRoot, e.g. <root>\date\sub
  std::string relativePath;  // below PackageRoot, e.g. date\sub
  std::vector<std::string> files;
  std::vector<std::uint64_t> fileBytes;  // each file's size when it was listed, for the progress
};

// A symbolic link of the package that points inside it: made again in the installation.
struct PackageLink {
  std::string sourcePath;    // full path below PackageRoot
  std::string relativePath;  // below PackageRoot
  std::string target;        // relative, as the link holds it
};

struct PackageListing {
  std::vector<std::string> rootFiles;
  std::vector<std::uint64_t> rootFileBytes;
  std::vector<PackageFolder> folders;  // parents before their children
  std::uint64_t totalBytes = 0;
  std::vector<PackageLink> links;
};

// The system services a run uses, set up by the front end (the window or the unattended mode).
// What the run shows and asks goes to the front end, not to a service.
struct RunServices {
  FileSystem& files;
  CommandRunner& commands;
  EventPump& events;
  InstallLog& log;
  Wine& wine;                          // runs the installed Windows programs in the prefix
  std::filesystem::path prefix;        // the drive prefix (registry store lives there)
  std::filesystem::path autostartDir;  // where login autostart entries go
  std::string programFolder;           // ProgramFolder: the package's top, Windows or native form
  std::filesystem::path lockFolder = InstanceLock::defaultFile().parent_path();
};

// Everything one run works with: the settings it installs, its front end, the services, and the
// run's own values.
struct RunContext {
  const RunSettings& settings;
  RunFrontEnd& frontEnd;
  RunServices& services;
  StepRecorder steps;
  MessageBox& messages;  // logs every message with its answer, then shows it on the front end

  // The files the package scan found, which size the progress bar.
  std::int64_t FileTotal = 0;
  // Where the run last set the progress bar.
  double progressValue = 0;
  std::string InstallPath{};
  // The staging folder beside InstallPath while it holds the new installation, which the copy and
  // the settings stages write (see targetFolder()); empty once it is put in InstallPath's place.
  std::string stagedInstallation{};
  // The staging folder while it exists; after the exchange it holds the replaced installation.
  std::string stagingFolder{};
  // The install folder held something before the run (an earlier installation, or files the user
  // agreed to replace): a failure before the exchange leaves it as it was.
  bool replacesFolder = false;
  std::string PackageRoot{};
  PackageListing listing{};
  bool failureShown = false;  // a failure already had a message of its own
  // The new installation carries its unfinished-run mark: a crash from here on leaves a folder
  // the next run replaces whole, so what is written into it needs no flush of its own.
  bool incompleteMarkStands = false;

  // The stages write into a staging folder that nothing uses before the exchange.
  bool writesToStaging() const { return !stagedInstallation.empty(); }
  // The folder the stages write into: the staged installation while there is one, else
  // InstallPath.
  const std::string& targetFolder() const {
    return writesToStaging() ? stagedInstallation : InstallPath;
  }
  // How a new file of the installation is written: unflushed while the installation is not
  // finished (staged, or marked), else replaced whole and flushed.
  WriteMode newFileMode() const {
    return writesToStaging() || incompleteMarkStands ? WriteMode::CreateUnfinished
                                                     : WriteMode::Replace;
  }
  bool isClient() const { return settings.isClient(); }
  bool isServer() const { return settings.isServer(); }
  // Starts a command: logs its command line exactly, carries it out, records a failure as a
  // failed step. Gives false when it failed.
  bool startCommand(const std::string& stage, const Command& command, WindowStyle style);
  // One of the run's points where ending the program takes effect: lets the window handle what
  // waits for it (see EventPump), then throws ProgramEnding when the user ended the program.
  void processPendingEvents();
  // Sets the progress bar's position, which the run remembers.
  void setProgressValue(double value);
  // Stops the run before anything has been touched: shows the message that says why (caption
  // "出错", the critical icon) and stops as RunResult::Refused. Every check before the install
  // folder is touched ends this way, never with the summary of failed steps.
  StageOutcome refuse(const std::string& message);
};

// Thrown at an event-processing point when the program has been ended: no later stage runs.
struct ProgramEnding {};

}  // namespace norvel
