#pragma once

#include "run/run_context.h"

namespace norvel {

// The install-path file's name; every finished installation holds it in its install folder.
inline constexpr char kInstallPathFileName[] = "setupath.txt";

// setupath.txt in the install folder (in the new installation before it takes its place, when it
// is made beside it).
StageOutcome writeInstallPathFile(RunContext& run);

// Names setupath.txt on the status line, once the installation is in its place.
StageOutcome showInstallPathFile(RunContext& run);

}  // namespace norvel
