#pragma once

#include "install/run.h"

namespace norvel {

// The six registration commands.
void registerComponents(RunContext& run);

}  // namespace norvel
