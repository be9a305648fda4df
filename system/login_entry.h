#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace norvel {

// The autostart entries' default place: <first of $XDG_CONFIG_DIRS, default /etc/xdg>/autostart.
std::filesystem::path defaultAutostartDir();

// A Run-key value takes effect at login through a machine-wide XDG autostart entry of its own:
// <autostart folder>/norvel-<value name>.desktop.
std::filesystem::path loginEntryFile(const std::filesystem::path& autostartDir,
                                     const std::string& valueName);

// The command that starts a Run-key target on Linux: a Windows program (".exe", any case) through
// wine in the drive prefix, anything else as it stands.
std::vector<std::string> loginCommand(const std::filesystem::path& prefix,
                                      const std::filesystem::path& nativeTarget);

// The Exec value for the arguments, quoted and escaped the way desktop entries require.
std::string desktopExecValue(const std::vector<std::string>& arguments);

// The entry's whole text (UTF-8).
std::string loginEntryText(const std::string& valueName, const std::vector<std::string>& command);

// Writes the entry atomically, creating the autostart folder when it is missing. Throws Failure.
void writeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                     const std::vector<std::string>& command);

// Removes the entry; one that is not there is no error. Throws Failure when it cannot be removed.
void removeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName);

}  // namespace norvel
