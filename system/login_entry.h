#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace norvel {

// A Run-key value takes effect at login through an XDG autostart entry of its own, one per
// prefix: <autostart folder>/norvel-<value name>-<prefix tag>.desktop, so that the installations
// into two prefixes of one user keep their own entries.
std::filesystem::path loginEntryFile(const std::filesystem::path& autostartDir,
                                     const std::string& valueName,
                                     const std::filesystem::path& prefix);

// Eight hexadecimal digits that tell prefixes apart: a hash (FNV-1a) of the prefix's path, taken
// without "." and ".." parts or a trailing "/".
std::string prefixTag(const std::filesystem::path& prefix);

// The name earlier versions gave the entry, the same for every prefix:
// <autostart folder>/norvel-<value name>.desktop.
std::filesystem::path earlierLoginEntryFile(const std::filesystem::path& autostartDir,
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

// Writes the prefix's entry atomically, creating the autostart folder when it is missing, and
// removes an entry of the earlier name that starts the program in this prefix: it would start
// it twice. Throws Failure.
void writeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                     const std::filesystem::path& prefix, const std::vector<std::string>& command,
                     const std::filesystem::path& workingFolder);

// Removes the prefix's entry, and the entry of the earlier name unless it starts the program in
// another prefix: that one stays with its prefix. One that is not there is no error. Throws Failure
// when one cannot be removed.
void removeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                      const std::filesystem::path& prefix);

}  // namespace norvel
