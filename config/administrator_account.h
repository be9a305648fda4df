#pragma once

#include "install/run.h"

namespace norvel {

// The administrator account in date/serverfile.mdb, table username.
void writeAdministratorAccount(RunContext& run);

}  // namespace norvel
