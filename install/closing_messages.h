#pragma once

#include "run/run_context.h"

namespace norvel {

// The client's closing message and the file manager on the install folder.
StageOutcome finishClientInstallation(RunContext& run);

// The server's closing message and the file manager.
StageOutcome finishServerInstallation(RunContext& run);

}  // namespace norvel
