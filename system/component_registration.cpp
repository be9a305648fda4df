#include "system/component_registration.h"

namespace norvel {

void registerComponents(RunContext&) {}

}  // namespace norvel
