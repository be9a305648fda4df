#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "system/registry_store.h"

namespace norvel {

// Reads Wine's own registry file of a prefix (<prefix>/system.reg, HKEY_LOCAL_MACHINE) without
// starting Wine, so that looking at an installation never changes the prefix. Wine writes the file
// when its server saves the registry, which it does before it ends.
inline constexpr const char kWineMachineRegistryFile[] = "system.reg";

// Every string value of a Wine registry file's text, in file order: the key as it stands between
// the brackets with its "\\" turned into "\", the value's name ("" for "@") and its data with
// Wine's escapes undone ("\\x4e2d" and the like become UTF-8). Values of other types and lines
// that are not understood are passed over; nothing throws.
std::vector<RegistryValue> wineRegistryValues(const std::string& text);

// The data of a value of the key (compared without regard to ASCII letter case), or nothing.
std::optional<std::string> findWineValue(const std::vector<RegistryValue>& values,
                                         const std::string& key, const std::string& name);

}  // namespace norvel
