#pragma once

#include <optional>
#include <string>

#include "install/run.h"

namespace norvel {

// Ends the run before anything has been touched: shows the message that says why (caption
// "出错", the critical icon) and gives RunResult::Refused. Every check before the install folder
// is touched ends this way, never with the summary of failed steps.
RunResult refuseRun(RunContext& run, const std::string& message);

// The install folder from Text1: trimmed, one trailing "\" removed, into run.InstallPath. An empty
// box shows "请确定安装文件夹." and gives false.
bool readInstallPath(RunContext& run);

// The settings of the run's kind, in their fixed order; the first one missing or malformed is
// reported and gives false.
bool CheckSettings(RunContext& run);

// Sets PackageRoot for the run's kind. Gives false (after its message) when that folder is
// not there, before anything has been touched.
bool findPackageRoot(RunContext& run);

// Makes InstallPath an empty folder, ready for the copy: refuses folders that must never be
// emptied, asks before emptying a folder that is not an earlier installation, empties it, and
// creates it with its missing parents. A hidden mark in the folder records that an installation
// into it has begun and not finished: an interrupted run leaves a partial tree without
// setupath.txt, which the next run must still take for its own and empty. Gives the run's early
// result, or nothing to go on.
std::optional<RunResult> PrepareInstallFolder(RunContext& run);

// Ends a run in which every step succeeded: removes the mark that PrepareInstallFolder left in the
// install folder, so that it counts as a finished installation (through its setupath.txt).
void finishInstallFolder(RunContext& run);

// Lists every file and folder of the package below PackageRoot and counts FileTotal.
void ScanPackage(RunContext& run);

// Creates the package's folders under InstallPath and copies every listed file, moving the
// progress bar and Label9.
void CopyPackage(RunContext& run);

}  // namespace norvel
