#pragma once

#include "install/run.h"

namespace norvel {

// The settings database that marks an install folder as holding an installation of the kind,
// relative to the folder.
inline const char* kindDatabase(InstallationKind kind) {
  return kind == InstallationKind::Server ? "date\\serverfile.mdb" : "date\\unitlib.mdb";
}

// The install folder from its box: trimmed, one trailing "\" removed, into run.InstallPath. An
// empty box shows "请确定安装文件夹." and stops the run as Refused.
StageOutcome readInstallPath(RunContext& run);

// The settings of the run's kind, in their fixed order; the first one missing or malformed is
// reported and stops the run as Refused.
StageOutcome CheckSettings(RunContext& run);

// The settings checked for what the installed programs can store and use: no box of the kind
// may hold a control character ("输入的内容含有控制字符，请修改。"); the install folder must be a
// path the installed Windows programs can use (no reserved device name, no name ending in a dot
// or a space, at most 259 characters) and no file; every text that goes
// into a code-page-936 file must be representable there, every port a whole number from 1 to
// 65535. The first one refused is reported, its box gets the focus, and it stops the run as
// Refused.
StageOutcome CheckStorableSettings(RunContext& run);

// The refusal of an install folder for a reason: "不能安装到文件夹
// <path>（<reason>），请选择其他文件夹。"
std::string folderRefusal(const std::string& path, const std::string& reason);

// Sets PackageRoot for the run's kind. Stops the run as PackageMissing (after its message) when
// that folder is not there, before anything has been touched.
StageOutcome findPackageRoot(RunContext& run);

// Readies the install folder's replacement: refuses folders that must never be replaced (and
// folders below one that another user may change), clears what a run ended the hard way left
// beside it, refuses a package the disk cannot hold beside the old installation, asks before
// replacing a folder that is not an earlier installation of this kind, and creates the staging
// folder beside the install folder, held open, into which the copy and the settings stages write
// (run.TargetFolder). A hidden mark in it records that an installation has begun and not
// finished: a folder that holds it is this program's own, which the next run replaces without
// asking. Stops the run as Refused, Declined or RolledBack.
StageOutcome PrepareInstallFolder(RunContext& run);

// Puts the staged installation in the install folder's place in one step, the old folder (if
// any) going to the staging folder's name. When steps failed before and there is an old folder,
// or the exchange fails, the staging folder is removed and the install folder stays as it was:
// stops the run as RolledBack.
StageOutcome PutInstallationInPlace(RunContext& run);

// Removes the staging folder, whatever it holds now (the new installation before the exchange,
// the old one after it); a failure is a failed step.
void discardStagingFolder(RunContext& run);

// Removes the installation that the exchange replaced, once everything else is done.
void removeReplacedInstallation(RunContext& run);

// Ends a run in which every step succeeded: removes the mark that PrepareInstallFolder left in the
// install folder, so that it counts as a finished installation (through its setupath.txt).
void finishInstallFolder(RunContext& run);

// Lists every file and folder of the package below PackageRoot and counts FileTotal. A symbolic
// link that points inside the package (by a relative target) is listed to be made again; any
// other link is a failed step that names it and where it points.
StageOutcome ScanPackage(RunContext& run);

// Creates the package's folders under the run's target folder, copies every listed file and makes
// every listed link, moving the
// progress bar and Label9.
StageOutcome CopyPackage(RunContext& run);

}  // namespace norvel
