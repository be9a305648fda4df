#pragma once

#include <filesystem>
#include <optional>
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
// it twice. Refuses (Failure) an autostart folder in a place another user controls, checked before
// anything is made, and a command or folder that is not UTF-8 text without control characters,
// which an entry cannot hold as it stands. Throws Failure.
void writeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                     const std::filesystem::path& prefix, const std::vector<std::string>& command,
                     const std::filesystem::path& workingFolder);

// Removes the prefix's entry, and the entry of the earlier name unless it starts the program in
// another prefix: that one stays with its prefix. With onlyStartingIn, only an entry whose
// program starts in that native folder or below it (its Path line) goes; one that cannot be read
// stays. One that is not there is no error. Throws Failure when one cannot be removed, or when
// the autostart folder lies in a place another user controls.
void removeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                      const std::filesystem::path& prefix,
                      const std::optional<std::filesystem::path>& onlyStartingIn = std::nullopt);

// The native folder an entry's program starts in (its Path line, unescaped and normalised);
// nothing when the entry has none, or not an absolute one.
std::optional<std::filesystem::path> loginEntryFolder(const std::string& entry);

}  // namespace norvel
