#pragma once

#include "run/run_context.h"

namespace norvel {

// Sets PackageRoot for the run's kind. Stops the run as PackageMissing (after its message) when
// that folder is not there, before anything has been touched.
StageOutcome findPackageRoot(RunContext& run);

}  // namespace norvel
