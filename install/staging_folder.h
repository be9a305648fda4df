#pragma once

#include <string>

#include "run/run_context.h"

namespace norvel {

// The name the staging folder and the replaced installation take beside the install folder.
inline constexpr char kStagingSuffix[] = ".norvel-setup-new";
inline constexpr char kAsideSuffix[] = ".norvel-setup-old";

// A folder beside the install folder, in the same folder: "." + its name + suffix. False when the
// install folder has no name of its own to put beside.
bool besideInstallFolder(const std::string& installPath, const char* suffix, std::string& beside);

// The path of the unfinished-run mark in a folder.
std::string incompleteMarkPath(const std::string& folder);

// Puts the staged installation in the install folder's place in one step, the old folder (if
// any) going to the staging folder's name. When steps failed before and there is an old folder,
// or the exchange fails, the staging folder is removed and the install folder stays as it was:
// stops the run as RolledBack.
StageOutcome putInstallationInPlace(RunContext& run);

// Removes the staging folder, whatever it holds now (the new installation before the exchange,
// the old one after it); a failure is a failed step.
void discardStagingFolder(RunContext& run);

// Removes the installation that the exchange replaced, once everything else is done.
void removeReplacedInstallation(RunContext& run);

// Ends a run in which every step succeeded: removes the mark that PrepareInstallFolder left in the
// install folder, so that it counts as a finished installation (through its setupath.txt).
void finishInstallFolder(RunContext& run);

}  // namespace norvel
