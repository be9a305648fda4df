#pragma once

#include "run/run_context.h"

namespace norvel {

// The settings of the run's kind, in their fixed order; the first one missing or malformed is
// reported and stops the run as Refused.
StageOutcome CheckSettings(RunContext& run);

}  // namespace norvel
