#pragma once

#include <string>

#include "run/run_context.h"

namespace norvel {

// SerFile\UserInfo.txt in the new installation, readable by its owner alone (it holds the
// administrator's name).
StageOutcome writeAccountFile(RunContext& run);

}  // namespace norvel
