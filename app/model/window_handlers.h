#pragma once

#include <filesystem>
#include <string>

#include "install/form.h"
#include "install/run.h"
#include "platform/message_box.h"

namespace norvel {

inline constexpr const char kServerPackageFolder[] = "服务器";
inline constexpr const char kClientPackageFolder[] = "客户机";

// What start-up needs besides the window.
struct StartupServices {
  MessageBox& messages;
  FileSystem& files;
  bool anotherInstanceRunning;          // PrevInstance
  std::filesystem::path workingFolder;  // where SF.txt is looked for
  std::string programFolder;            // ProgramFolder, where the package folders are
};

// Start-up, before the window is first shown: refuses a second instance, puts the window into the
// client state, fills the boxes from SF.txt and enables the kinds whose package folders exist.
// Returns false when the program must end without showing its window (a message has been shown).
bool runStartup(Form& form, WindowValues& window, StartupServices& services);

// Click on Option1 / Option2: switches the kind and the visible group when that option is
// selected. While a run is in progress the kind stays: the selection goes back to the option of
// InstallKind, so what the window shows keeps matching what the run reads.
void onOption1Click(Form& form, WindowValues& window);
void onOption2Click(Form& form, WindowValues& window);

// The autostart entries' default place: <first of $XDG_CONFIG_DIRS, default /etc/xdg>/autostart.
std::filesystem::path defaultAutostartDir();

}  // namespace norvel
