#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gate/installation_status.h"
#include "install/repair.h"
#include "install/verify.h"
#include "run/form.h"
#include "run/steps.h"

namespace norvel {

// What a command found and did, for the JSON object `--json` prints at its end on standard output
// (reportJson for install, uninstall and status; verify and repair write their own from it).
// Every command fills the members that concern it; the others stay empty (null).
struct CommandReport {
  std::string command;  // "install", "uninstall", "status"
  int exitStatus = 0;
  std::string result;  // how it ended, in a few English words
  std::optional<InstallationKind> kind;
  std::string installFolder;  // Windows form
  std::filesystem::path nativeFolder;
  std::filesystem::path prefix;
  std::filesystem::path logFile;
  std::string message;  // the program's last message, or the refusal
  std::vector<FailedStep> failedSteps;
  std::vector<std::string> errors;  // the error messages printed, as printed
  bool wineStepsRan = false;
  std::string wine;  // "ran", "skipped" (not reached, or WINE=none) or "missing"
  std::vector<std::string> stagingLeftovers;
  // uninstall
  bool filesRemoved = false;
  std::filesystem::path backupArchive;
  // status
  std::optional<InstallationStatus> status;
  // verify and repair: the installation compared with its record (nothing without one), the
  // package folder the files come back from, and what the repair restored.
  std::optional<InstallationCheck> check;
  std::filesystem::path packageFolder;
  RepairOutcome repair;
};

// The report as one line of JSON.
std::string reportJson(const CommandReport& report);

// The help's list of the members reportJson writes, in its order, one line each (more where a
// description needs them).
std::string jsonMembersHelp();

}  // namespace norvel
