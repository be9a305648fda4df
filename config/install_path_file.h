#pragma once

#include "install/run.h"

namespace norvel {

// setupath.txt in the install folder.
void writeInstallPathFile(RunContext& run);

}  // namespace norvel
