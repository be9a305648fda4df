#pragma once

#include "run/run_context.h"

namespace norvel {

// The client's settings row in date/unitlib.mdb, table IP, in the new installation.
StageOutcome writeClientDatabase(RunContext& run);

// The client's closing message and the file manager on the install folder.
StageOutcome finishClientInstallation(RunContext& run);

}  // namespace norvel
