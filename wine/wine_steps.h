#pragma once

#include <filesystem>
#include <string>

#include "wine/wine.h"

namespace norvel {

// The machine-wide Run key, whose values start a program at login; Wine's, in the 32-bit view
// where the 32-bit original's value lands.
inline constexpr char kWineRunKey[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The Wine steps of a run. Each is one row of a table (wine_steps.cpp): the verb and operands the
// Windows helper is asked for, the reg or regsvr32 call it stands for when there is no helper,
// and whether it loads its first operand as a Windows file. The helper answers each as
// "<verb>\t<status>\t<code>", the status being the one that call would have ended with.
enum class WineVerb {
  Register,    // regsvr32 /s <control>: the control's DllRegisterServer
  Unregister,  // regsvr32 /u /s <control>: its DllUnregisterServer
  SetRun,      // reg add <Run key> /v <name> /t REG_SZ /d <data> /f /reg:32
  RemoveRun,   // reg delete <Run key> /v <name> /f /reg:32; a value not there counts as removed
};

// The step of the verb with its operands (a control's native path; a Run value's name, and its
// data for SetRun).
WineStep wineStep(WineVerb verb, const std::string& first, const std::string& second = "");

}  // namespace norvel
