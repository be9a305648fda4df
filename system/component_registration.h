#pragma once

#include "run/run_context.h"

namespace norvel {

// The six registration commands.
StageOutcome registerComponents(RunContext& run);

}  // namespace norvel
