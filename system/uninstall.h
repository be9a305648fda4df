#pragma once

#include <filesystem>
#include <vector>

#include "platform/event_pump.h"
#include "platform/install_log.h"
#include "platform/wine.h"
#include "run/message_box.h"

namespace norvel {

// Where the autostart values and their login entries live.
struct AutostartPlaces {
  std::filesystem::path prefix;        // the registry store is <prefix>/norvel-registry.reg
  std::filesystem::path autostartDir;  // $XDG_CONFIG_HOME/autostart
  std::vector<std::filesystem::path> earlierAutostartDirs;  // where an earlier version put them
};

// Gives true when the drive prefix is there. Otherwise shows "驱动器目录 <prefix> 不存在。" and
// gives false: the uninstall never lays out a prefix of its own.
bool checkPrefixExists(MessageBox& messages, const std::filesystem::path& prefix);

// The uninstall button: refuses a prefix that is not there (checkPrefixExists); asks
// "确要卸载文件传输系统客户软件吗？"; on Yes removes the client's value "NorvelF" from the Run key
// (the program's own store, where a prefix without a store gets none, and Wine's registry when
// there is a Wine) and its login entries (the user's, and those an earlier version left), then
// tells the user the result; the failure message names what could not be removed. Returns true
// when it removed (or there was nothing to remove), false on a missing prefix, on No or on
// failure.
bool uninstallClient(MessageBox& messages, const AutostartPlaces& places, Wine& wine,
                     EventPump& events, InstallLog& log);

}  // namespace norvel
