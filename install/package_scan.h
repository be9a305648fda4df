#pragma once

#include "run/run_context.h"

namespace norvel {

// Lists every file and folder of the package below PackageRoot and counts FileTotal. A symbolic
// link that points inside the package (by a relative target) is listed to be made again; any
// other link is a failed step that names it and where it points.
StageOutcome ScanPackage(RunContext& run);

}  // namespace norvel
