#pragma once

#include <optional>
#include <string>
#include <vector>

#include "system/registry_store.h"

namespace norvel {

// The install folder a Run value's data names: the data without "\NorVelT.exe" (any letter case)
// and the backslashes a user may have typed before it; nothing for data that names no main
// program.
std::optional<std::string> installFolderOfRunValue(const std::string& data);

// True when the Run value's data starts the main program of the install folder (Windows form,
// compared without regard to ASCII letter case, a trailing backslash aside).
bool runValueStartsIn(const std::string& data, const std::string& installFolder);

// The Run value of that name in Wine's machine registry (its values as wineRegistryValues reads
// them): in the 32-bit view of a 64-bit prefix, where a 32-bit program's value lands, else under
// the plain key of a 32-bit prefix. Nothing when neither holds it.
std::optional<std::string> wineRunValue(const std::vector<RegistryValue>& values,
                                        const std::string& name);

}  // namespace norvel
