#pragma once

#include "run/run_context.h"

namespace norvel {

// The six controls, in the order they are registered; each is in the root of the install folder.
inline constexpr const char* kControlFiles[] = {"MSDATGRD.OCX", "COMCTL32.OCX", "COMDLG32.OCX",
                                                "MCI32.OCX",    "MSCOMCTL.OCX", "MSWINSCK.OCX"};

// The six registration commands.
StageOutcome registerComponents(RunContext& run);

}  // namespace norvel
