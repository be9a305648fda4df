#pragma once

#include "run/run_context.h"

namespace norvel {

// The six controls, in the order they are registered; each is in the root of the install folder.
inline constexpr const char* kControlFiles[] = {"MSDATGRD.OCX", "COMCTL32.OCX", "COMDLG32.OCX",
                                                "MCI32.OCX",    "MSCOMCTL.OCX", "MSWINSCK.OCX"};

// Asked before the run's first Wine step: tells Wine the controls (their machine picks its
// helper) and whether this machine can run them under Wine. When it cannot, the reason (naming
// the controls and what to install or change) is recorded once, as the stage's step "检查 Wine",
// no Wine call of the run is made any more, and this gives false, now and later.
bool wineCanLoadControls(RunContext& run, const std::string& stage);

// The six registration commands.
StageOutcome registerComponents(RunContext& run);

}  // namespace norvel
