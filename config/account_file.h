#pragma once

#include <string>

#include "run/run_context.h"

namespace norvel {

// SerFile\UserInfo.txt, the server's closing message and the file manager.
StageOutcome writeAccountFile(RunContext& run);

}  // namespace norvel
