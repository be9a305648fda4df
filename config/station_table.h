#pragma once

#include "run/run_context.h"

namespace norvel {

// The server's station row in date/serverfile.mdb, table userID.
StageOutcome writeStationTable(RunContext& run);

}  // namespace norvel
