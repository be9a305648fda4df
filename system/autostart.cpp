#include "system/autostart.h"

namespace norvel {

void registerAutostart(RunContext&) {}

}  // namespace norvel
