#pragma once

#include "run/run_context.h"

namespace norvel {

// Creates the package's folders under the run's target folder, copies every listed file and makes
// every listed link, moving the progress bar and the progress text beside it.
StageOutcome CopyPackage(RunContext& run);

}  // namespace norvel
