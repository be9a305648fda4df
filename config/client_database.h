#pragma once

#include "run/run_context.h"

namespace norvel {

// The client's settings row in date/unitlib.mdb, table IP; then the client's closing message and
// the file manager on the install folder.
StageOutcome writeClientDatabase(RunContext& run);

}  // namespace norvel
