#pragma once

#include "run/run_context.h"

namespace norvel {

// The start button's handler: the whole installation run.
RunResult RunInstallation(Form& form, WindowValues& window, RunServices& services);

}  // namespace norvel
