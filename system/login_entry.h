#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace norvel {

// A Run-key value takes effect at login through an XDG autostart entry of its own:
// <autostart folder>/norvel-<value name>.desktop.
std::filesystem::path loginEntryFile(const std::filesystem::path& autostartDir,
                                     const std::string& valueName);

// The command that starts a Run-key target at login: a Windows program (".exe", any case) through
// the Wine program with the prefix's variables (env WINEPREFIX=… [LANG=…] <wine> <target>),
// anything else as it stands.
std::vector<std::string> loginCommand(const std::vector<std::string>& wineVariables,
                                      const std::string& wineProgram,
                                      const std::filesystem::path& nativeTarget);

// The Exec value for the arguments, quoted and escaped the way desktop entries require.
std::string desktopExecValue(const std::vector<std::string>& arguments);

// The entry's whole text (UTF-8); the program starts in the working folder (its Path line).
std::string loginEntryText(const std::string& valueName, const std::vector<std::string>& command,
                           const std::filesystem::path& workingFolder);

// Writes the entry atomically, creating the autostart folder when it is missing. Throws Failure.
void writeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                     const std::vector<std::string>& command,
                     const std::filesystem::path& workingFolder);

// Removes the entry; one that is not there is no error. Throws Failure when it cannot be removed.
void removeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName);

}  // namespace norvel
