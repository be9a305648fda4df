#include "config/station_table.h"

namespace norvel {

void writeStationTable(RunContext&) {}

}  // namespace norvel
