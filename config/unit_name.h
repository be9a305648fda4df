#pragma once

#include "run/run_context.h"

namespace norvel {

// The using organisation's name in date/serverfile.mdb, table unitName.
StageOutcome writeUnitName(RunContext& run);

}  // namespace norvel
