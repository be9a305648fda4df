#pragma once

#include "install/run.h"

namespace norvel {

// The server's station row in date/serverfile.mdb, table userID.
void writeStationTable(RunContext& run);

}  // namespace norvel
