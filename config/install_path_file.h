#pragma once

#include "run/run_context.h"

namespace norvel {

// setupath.txt in the install folder.
StageOutcome writeInstallPathFile(RunContext& run);

}  // namespace norvel
