#pragma once

#include <filesystem>
#include <string>

#include "run/run_context.h"

namespace norvel {

// Readies the install folder's replacement: refuses folders that must never be replaced (and
// folders below one that another user may change), clears what a run ended the hard way left
// beside it, refuses a package the disk cannot hold beside the old installation, asks before
// replacing a folder that is not an earlier installation of this kind, and creates the staging
// folder beside the install folder, held open, into which the copy and the settings stages write
// (run.stagedInstallation). A hidden mark in it records that an installation has begun and not
// finished: a folder that holds it is this program's own, which the next run replaces without
// asking. Stops the run as Refused, Declined or RolledBack.
StageOutcome PrepareInstallFolder(RunContext& run);

// The refusal of an installation whose places lie below a folder another user may change:
// "文件夹 <folder> 可被其他用户修改，不能安装到这里。" with the folder in Windows form.
std::string cannotInstallHere(const std::filesystem::path& folder);

}  // namespace norvel
