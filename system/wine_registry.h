#pragma once

#include <string>

#include "platform/event_pump.h"
#include "run/wine.h"

namespace norvel {

// The Run key as Wine's reg names it. The value goes into the 32-bit view (/reg:32), where the
// 32-bit original's value lands and where the installed 32-bit programs look for it.
inline constexpr char kWineRunKey[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Sets a Run value in Wine's registry as reg add … /v <name> /t REG_SZ /d <data> /f /reg:32 does:
// a step of the run's Wine session, waited for. Throws Failure naming how it ended when it fails.
void setWineRunValue(Wine& wine, EventPump& events, const std::string& name,
                     const std::string& data);

// Removes a Run value from Wine's registry as reg delete … /v <name> /f /reg:32 does, waited for.
// A value that is not there counts as removed. Throws Failure when it stays.
void removeWineRunValue(Wine& wine, EventPump& events, const std::string& name);

}  // namespace norvel
