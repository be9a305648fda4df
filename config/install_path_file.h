#pragma once

#include "run/run_context.h"

namespace norvel {

// The install-path file's name; every finished installation holds it in its install folder.
inline constexpr char kInstallPathFileName[] = "setupath.txt";

// setupath.txt in the install folder.
StageOutcome writeInstallPathFile(RunContext& run);

}  // namespace norvel
