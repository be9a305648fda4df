#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "install/form.h"
#include "install/steps.h"
#include "platform/command_runner.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/install_log.h"
#include "platform/message_box.h"

namespace norvel {

// What the package scan found: the root files, and each subfolder (at any depth below the
// package root) with its own files. Paths and names are in Windows form.
struct PackageFolder {
  std::string sourcePath;    // full path below PackageRoot, e.g. <root>\date\sub
  std::string relativePath;  // below PackageRoot, e.g. date\sub
  std::vector<std::string> files;
};

struct PackageListing {
  std::vector<std::string> rootFiles;
  std::vector<PackageFolder> folders;  // parents before their children
};

// The system services a run uses, set up by the front end (the window or the unattended mode).
struct RunServices {
  FileSystem& files;
  MessageBox& messages;
  CommandRunner& commands;
  EventPump& events;
  InstallLog& log;
  std::filesystem::path prefix;        // the drive prefix (registry store lives there)
  std::filesystem::path autostartDir;  // where login autostart entries go
  std::string programFolder;           // ProgramFolder: the package's top, Windows or native form
};

// How a run ended.
enum class RunResult {
  Completed,              // every stage ran and every step succeeded
  CompletedWithFailures,  // every stage ran; some steps failed (the summary was shown)
  Refused,                // a check refused the run before anything was touched
  Declined,               // the user answered No to a question
  PackageMissing,         // the kind's package folder is not there
  Stopped,                // a failed step after the folder was touched, before the copy, ended
                          // the run (after its message)
  Ended,                  // the program was ended during the run
  Busy,                   // a run was already in progress; nothing was done
};

// Everything one run works with: the window, the services, and the run's own values.
struct RunContext {
  Form& form;
  WindowValues& window;
  RunServices& services;
  StepRecorder steps;
  MessageBox& messages;  // logs every message with its answer, then shows it

  std::string InstallPath{};
  std::string PackageRoot{};
  PackageListing listing{};
  bool failureShown = false;  // a failure already had a message of its own

  bool isClient() const { return window.InstallKind == kKindClient; }
  bool isServer() const { return window.InstallKind == kKindServer; }
  // Starts a command line: logs it exactly, carries it out, records a failure as a failed step.
  // Gives false when it failed.
  bool startCommand(const std::string& stage, const std::string& commandLine, int windowStyle);
  // Lets the window handle its events; throws ProgramEnding when the user ended the program.
  void processPendingEvents();
  // Ends the run before anything has been touched: shows the message that says why (caption
  // "出错", the critical icon) and gives RunResult::Refused. Every check before the install
  // folder is touched ends this way, never with the summary of failed steps.
  RunResult refuse(const std::string& message);
};

// Thrown at an event-processing point when the program has been ended: no later stage runs.
struct ProgramEnding {};

// The start button's handler: the whole installation run.
RunResult RunInstallation(Form& form, WindowValues& window, RunServices& services);

}  // namespace norvel
