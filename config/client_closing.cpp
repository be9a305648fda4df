#include "config/client_closing.h"

namespace norvel {

void finishClientInstallation(RunContext&) {}

}  // namespace norvel
