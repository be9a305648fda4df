#pragma once

#include "run/run_context.h"

namespace norvel {

// The Run-key values that start the installed main program at login.
inline constexpr const char kClientAutostartValue[] = "NorvelF";
inline constexpr const char kServerAutostartValue[] = "NorvelS";

// The kind's autostart value under the Run key, and its login entry.
StageOutcome registerAutostart(RunContext& run);

}  // namespace norvel
