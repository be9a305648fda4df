#include "config/unit_name.h"

namespace norvel {

void writeUnitName(RunContext&) {}

}  // namespace norvel
