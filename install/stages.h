#pragma once

#include "install/run.h"

namespace norvel {

// The install folder from its box: trimmed, one trailing "\" removed, into run.InstallPath. An
// empty box shows "请确定安装文件夹." and stops the run as Refused.
StageOutcome readInstallPath(RunContext& run);

// The settings of the run's kind, in their fixed order; the first one missing or malformed is
// reported and stops the run as Refused.
StageOutcome CheckSettings(RunContext& run);

// The settings checked for what the installed programs can store and use: every text that goes
// into a code-page-936 file must be representable there, every port a whole number from 1 to
// 65535. The first one refused is reported, its box gets the focus, and it stops the run as
// Refused.
StageOutcome CheckStorableSettings(RunContext& run);

// Sets PackageRoot for the run's kind. Stops the run as PackageMissing (after its message) when
// that folder is not there, before anything has been touched.
StageOutcome findPackageRoot(RunContext& run);

// Makes InstallPath an empty folder, ready for the copy: refuses folders that must never be
// emptied, asks before emptying a folder that is not an earlier installation, empties it, and
// creates it with its missing parents. A hidden mark in the folder records that an installation
// into it has begun and not finished: an interrupted run leaves a partial tree without
// setupath.txt, which the next run must still take for its own and empty. Stops the run as
// Refused, Declined or Stopped.
StageOutcome PrepareInstallFolder(RunContext& run);

// Ends a run in which every step succeeded: removes the mark that PrepareInstallFolder left in the
// install folder, so that it counts as a finished installation (through its setupath.txt).
void finishInstallFolder(RunContext& run);

// Lists every file and folder of the package below PackageRoot and counts FileTotal.
StageOutcome ScanPackage(RunContext& run);

// Creates the package's folders under InstallPath and copies every listed file, moving the
// progress bar and the status line.
StageOutcome CopyPackage(RunContext& run);

}  // namespace norvel
