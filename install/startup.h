#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "install/defaults_file.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/instance_lock.h"
#include "run/form.h"
#include "run/message_box.h"

namespace norvel {

// Start-up, the same for both front ends: the window and the unattended mode differ only in their
// surroundings (a dialog or the console for messages, an event pump or none).

inline constexpr const char kServerPackageFolder[] = "服务器";
inline constexpr const char kClientPackageFolder[] = "客户机";

// The refusal of a second instance, shown with MessageButtons::OkCritical under kCaptionProgram.
inline constexpr const char kAlreadyRunning[] = "程序已经运行！";

// Takes the single-instance lock for either front end. Gives nothing when this run holds it now,
// else the refusal to show with MessageButtons::OkCritical under kCaptionProgram: kAlreadyRunning
// when another run holds it, "无法创建单实例锁：<lock file>: <reason>" when it cannot be had.
std::optional<std::string> takeInstanceLock(InstanceLock& lock);

// The messages that end a run or a start-up: "无法准备驱动器目录 <prefix>：<reason>" when a run
// cannot make its drive prefix, and "无法读取默认设置文件 <file>：<reason>".
std::string prefixUnusableMessage(const std::filesystem::path& prefix, const std::string& reason);
std::string defaultsUnreadableMessage(const std::filesystem::path& file, const std::string& reason);

// Enters a kind as the option buttons do: shows the kind's group, hides the other and records
// the kind, in this order.
void enterKind(Form& form, WindowValues& window, InstallationKind kind);

// Selects the kind's option button and enters the kind, as a user's click does.
void chooseKind(Form& form, WindowValues& window, InstallationKind kind);

// Fills the setting boxes (of the window, or of a run's settings) from SF.txt in the working
// folder. Throws Failure with the whole message (defaultsUnreadableMessage) when the file is
// missing or cannot be used.
void loadDefaultsFile(Form& form, const std::filesystem::path& workingFolder);
void loadDefaultsFile(RunSettings& settings, const std::filesystem::path& workingFolder);

// The installation package folder, the same for both front ends: the folder given (--package),
// taken from the working folder when relative; else the program's own folder when it holds a
// package folder (服务器 or 客户机); else the working folder. So a program that lives elsewhere
// (installed under /usr/bin, or copied to a temporary folder from a medium) serves a package on
// a share or a CD.
std::string choosePackageFolder(const std::string& programFolder,
                                const std::optional<std::filesystem::path>& given,
                                const std::filesystem::path& workingFolder);

// What the window's start-up needs besides the window.
struct StartupServices {
  MessageBox& messages;
  FileSystem& files;
  std::optional<std::string> lockRefusal;  // from takeInstanceLock: PrevInstance, or no lock
  std::filesystem::path workingFolder;     // where SF.txt is looked for
  std::string programFolder;               // ProgramFolder, where the package folders are
};

// What start-up reads from the disk: SF.txt of the working folder and which package folders the
// program folder holds. A part that could not be read holds the message that says so instead.
struct StartupReading {
  std::optional<Defaults> defaults;
  std::string defaultsFailure;  // defaultsUnreadableMessage, when there are no defaults
  bool serverPackage = false;
  bool clientPackage = false;
  std::string packagesFailure;  // "无法查找安装包文件夹：<reason>"; empty when they were looked for
};

// Reads what start-up needs, on any thread: the window's program reads it beside the making of
// its window (a medium just inserted may take its time), so that the window's thread does no
// file work. Shows nothing.
StartupReading readStartup(const StartupServices& services);

// The window's start-up from what was read, before the window is first shown, without reading
// anything: refuses a second instance, puts the window into the client state, fills the boxes
// from SF.txt and enables the kinds whose package folders exist. Returns false when the program
// must end without showing its window (a message has been shown).
bool fillFromStartup(Form& form, WindowValues& window, StartupServices& services,
                     const StartupReading& reading);

// Both, one after the other (a second instance reads nothing).
bool runStartup(Form& form, WindowValues& window, StartupServices& services);

}  // namespace norvel
