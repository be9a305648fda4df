#pragma once

#include "run/run_context.h"

namespace norvel {

// The administrator account in date/serverfile.mdb, table username.
StageOutcome writeAdministratorAccount(RunContext& run);

}  // namespace norvel
