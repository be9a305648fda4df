#pragma once

#include "run/run_context.h"

namespace norvel {

// The client's closing message and the file manager.
StageOutcome finishClientInstallation(RunContext& run);

}  // namespace norvel
