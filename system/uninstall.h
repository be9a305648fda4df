#pragma once

#include <filesystem>

#include "platform/install_log.h"
#include "platform/message_box.h"

namespace norvel {

// Where the autostart values and their login entries live.
struct AutostartPlaces {
  std::filesystem::path prefix;        // the registry store is <prefix>/norvel-registry.reg
  std::filesystem::path autostartDir;  // <first of $XDG_CONFIG_DIRS, default /etc/xdg>/autostart
};

// Gives true when the drive prefix is there. Otherwise shows "驱动器目录 <prefix> 不存在。" and
// gives false: the uninstall never lays out a prefix of its own.
bool checkPrefixExists(MessageBox& messages, const std::filesystem::path& prefix);

// The uninstall button: refuses a prefix that is not there (checkPrefixExists); asks "确要卸载文件传输系统客户软件吗？"; on Yes removes the client's
// value "NorvelF" from the Run key (a prefix without a registry store has none, and gets no store)
// and its login entry, then tells the user the result. Returns true when it removed (or there was
// nothing to remove), false on a missing prefix, on No or on failure.
bool uninstallClient(MessageBox& messages, const AutostartPlaces& places, InstallLog& log);

}  // namespace norvel
