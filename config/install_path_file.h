#pragma once

#include "platform/run_context.h"

namespace norvel {

// setupath.txt in the install folder.
void writeInstallPathFile(RunContext& run);

}  // namespace norvel
