#pragma once

#include "install/run.h"

namespace norvel {

// The kind's autostart value under the Run key, and its login entry.
void registerAutostart(RunContext& run);

}  // namespace norvel
