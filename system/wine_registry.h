#pragma once

#include <string>

#include "platform/event_pump.h"
#include "wine/wine.h"
#include "wine/wine_steps.h"

namespace norvel {

// Sets a Run value in Wine's registry as reg add … /v <name> /t REG_SZ /d <data> /f /reg:32 does:
// a step of the run's Wine session, waited for. Throws Failure naming how it ended when it fails.
void setWineRunValue(Wine& wine, EventPump& events, const std::string& name,
                     const std::string& data);

// Removes a Run value from Wine's registry as reg delete … /v <name> /f /reg:32 does, waited for.
// A value that is not there counts as removed. Throws Failure when it stays.
void removeWineRunValue(Wine& wine, EventPump& events, const std::string& name);

}  // namespace norvel
