#pragma once

#include "run/run_context.h"

namespace norvel {

// The client's settings row in date/unitlib.mdb, table IP, in the new installation.
StageOutcome writeClientDatabase(RunContext& run);

}  // namespace norvel
