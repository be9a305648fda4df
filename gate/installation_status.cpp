/*
 * Builds the report of one prefix's installation that status and the uninstall read: the install
 * folder is chosen from the caller's text, else from the stored Run values, else from the default,
 * and an InstallationStatus is filled from the folder's files, the program's registry store,
 * Wine's registry file, the login entry and the log folder. examineInstallation runs these steps
 * in a fixed order because later ones read fields set earlier: the Run value name follows the kind
 * found in the folder, and startsHere needs nativeFolder, runValue and loginEntry. state() folds
 * the fields into one of three states, and statusLines turns them into captioned lines.
 */
#include "gate/installation_status.h"

#include <algorithm>
#include <system_error>

#include "config/install_path_file.h"
#include "install/install_folder.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"
#include "platform/whole_file.h"
#include "system/autostart.h"
#include "system/component_registration.h"
#include "system/login_entry.h"
#include "system/registry_store.h"
#include "system/run_value.h"
#include "system/wine_registry_file.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr char kLogNameStart[] = "setup-";
constexpr char kLogNameEnd[] = ".log";
constexpr char kInprocServer[] = "\\inprocserver32";

constexpr char kYes[] = "有";
constexpr char kNone[] = "无";
constexpr char kKindServer[] = "服务器";
constexpr char kKindClient[] = "客户机";
constexpr char kUnknown[] = "未知";
constexpr char kNoWineRegistry[] = "没有 Wine 注册表，未检查";
constexpr char kRegistered[] = "已注册";
constexpr char kNotRegistered[] = "未注册";

// A store that cannot be read reports the same as a store without the value, so a damaged store
// still lets the report go on.
std::optional<std::string> storedRunValue(const fs::path& prefix, const std::string& name) {
  try {
    return RegistryStore(RegistryStore::defaultFile(prefix)).value(kRunKeyPath, name);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

std::string chosenFolder(const InstallationPlaces& places,
                         const std::optional<std::string>& given) {
  if (given) return trimSetting(*given);
  // The server's value is asked first, so a prefix holding both values reports the server's
  // folder; a value that yields no folder is passed over.
  for (const char* name : {kServerAutostartValue, kClientAutostartValue}) {
    const std::optional<std::string> data = storedRunValue(places.prefix, name);
    if (auto folder = data ? installFolderOfRunValue(*data) : std::nullopt) return *folder;
  }
  return defaultText(SettingBox::InstallFolder);
}

// The folder's own traces: whether it is there, its kind, its setupath.txt and its mark. A folder
// on no drive, or one that cannot be read, is not there.
void examineFolder(InstallationStatus& status, const fs::path& prefix) {
  const DriveMap drives(prefix);
  LinuxFileSystem files(drives);
  const std::string& folder = status.installFolder;
  // nativePath sits inside the try, so a folder on no drive throws, leaves nativeFolder empty and
  // is reported as not there.
  try {
    status.nativeFolder = files.nativePath(folder);
    status.folderExists = files.folderExists(folder);
    if (!status.folderExists) return;
    // Server is tried first, so a folder holding both kinds' databases counts as a server.
    for (InstallationKind kind : {InstallationKind::Server, InstallationKind::Client}) {
      if (files.fileExists(joinWindowsPath(folder, kindDatabase(kind)))) {
        status.kind = kind;
        break;
      }
    }
    status.installPathFile = files.fileExists(joinWindowsPath(folder, kInstallPathFileName));
    status.incompleteMark = files.fileExists(joinWindowsPath(folder, kIncompleteMark));
  } catch (const Failure&) {
    status.folderExists = false;
  }
}

// The size test comes first so that substr is never given a start past the end of the text.
bool endsWithIgnoringCase(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         lowerAscii(text.substr(text.size() - ending.size())) == lowerAscii(ending);
}

// The Run value and the controls' classes in Wine's registry, when the prefix has one.
void examineWineRegistry(InstallationStatus& status, const fs::path& prefix) {
  std::string text;
  try {
    status.wineRegistry = readFileIfPresent(prefix / kWineMachineRegistryFile, text);
  } catch (const Failure&) {
    status.wineRegistry = false;
  }
  if (!status.wineRegistry) return;
  const std::vector<RegistryValue> values = wineRegistryValues(text);
  status.wineRunValue = wineRunValue(values, status.runValueName);

  // A control counts as registered when some value with an empty name, under a key ending in
  // \inprocserver32, holds the control's path in the install folder, compared without letter case;
  // with folder C:\Norvel and file a.ocx, data "c:\NORVEL\a.ocx" matches.
  for (const char* file : kControlFiles) {
    const std::string path = lowerAscii(joinWindowsPath(status.installFolder, file));
    const bool registered = std::any_of(values.begin(), values.end(), [&](const auto& value) {
      return value.name.empty() && endsWithIgnoringCase(value.key, kInprocServer) &&
             lowerAscii(value.data) == path;
    });
    status.controls.push_back({file, registered});
  }
}

// Whether the Run value and the login entry found start the program in the install folder.
bool startsHere(const InstallationStatus& status) {
  // All four must hold: a Run value that starts in the install folder, a login entry, and a native
  // folder to compare the entry's folder against.
  if (!status.runValue || !runValueStartsIn(*status.runValue, status.installFolder) ||
      status.loginEntry.empty() || status.nativeFolder.empty()) {
    return false;
  }
  std::string entry;
  try {
    if (!readFileIfPresent(status.loginEntry, entry)) return false;
  } catch (const Failure&) {
    return false;
  }
  const std::optional<fs::path> folder = loginEntryFolder(entry);
  const fs::path native = status.nativeFolder.lexically_normal();
  // The entry may start the program in the install folder itself or in a folder inside it.
  return folder && (*folder == native || isInside(*folder, native));
}

fs::path newestLog(const fs::path& folder) {
  fs::path newest;
  std::error_code error;
  // An error, such as a missing log folder, ends the scan quietly and leaves whatever newest has
  // reached, which is empty if none was seen.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Newest means greatest name as plain text, so "setup-2.log" beats "setup-10.log"; the start
    // must match in case, the ending need not.
    if (name.rfind(kLogNameStart, 0) == 0 && endsWithIgnoringCase(name, kLogNameEnd) &&
        (newest.empty() || name > newest.filename().string())) {
      newest = it->path();
    }
  }
  return newest;
}

std::string presence(const std::optional<std::string>& value) {
  return value ? *value : kNone;
}

std::string presence(const fs::path& path) {
  return path.empty() ? kNone : windowsForm(path.string());
}

}  // namespace

InstallationState InstallationStatus::state() const {
  // No folder, or a folder without any trace of an installation, is None whatever else the prefix
  // holds.
  if (!folderExists || (!kind && !installPathFile && !incompleteMark)) {
    return InstallationState::None;
  }
  // Only a client must start at login; a server with every file in place is Complete without a Run
  // value or login entry.
  if (incompleteMark || !stagingLeftovers.empty() || !kind || !installPathFile ||
      (kind == InstallationKind::Client && !startsAtLogin)) {
    return InstallationState::Damaged;
  }
  return InstallationState::Complete;
}

InstallationStatus examineInstallation(const InstallationPlaces& places,
                                       const std::optional<std::string>& folder) {
  InstallationStatus status;
  status.installFolder = chosenFolder(places, folder);
  // Three characters are kept so a drive root such as "C:\" keeps its backslash, while
  // "C:\Norvel\\" becomes "C:\Norvel".
  while (status.installFolder.size() > 3 && status.installFolder.back() == '\\') {
    status.installFolder.pop_back();
  }
  examineFolder(status, places.prefix);
  // An unknown kind falls to the client's value name.
  status.runValueName =
      status.kind == InstallationKind::Server ? kServerAutostartValue : kClientAutostartValue;
  status.runValue = storedRunValue(places.prefix, status.runValueName);
  examineWineRegistry(status, places.prefix);
  std::error_code error;
  // The entry of this prefix, else one with the name an earlier version gave every prefix.
  for (const fs::path& entry :
       {loginEntryFile(places.autostartDir, status.runValueName, places.prefix),
        earlierLoginEntryFile(places.autostartDir, status.runValueName)}) {
    // symlink_status makes a dangling link count as an entry found.
    if (fs::exists(fs::symlink_status(entry, error))) {
      status.loginEntry = entry;
      break;
    }
  }
  status.startsAtLogin = startsHere(status);
  status.lastLog = newestLog(places.logFolder);
  return status;
}

std::vector<std::pair<std::string, std::string>> statusLines(const InstallationStatus& status) {
  // The texts follow the enum's order, Complete, None, Damaged, since the state's number indexes
  // them.
  static const char* const kStates[] = {"已安装", "未安装", "安装不完整"};
  std::vector<std::pair<std::string, std::string>> lines;
  lines.emplace_back("状态", kStates[static_cast<int>(status.state())]);
  lines.emplace_back("安装文件夹",
                     status.installFolder + (status.folderExists ? "" : "（不存在）"));
  lines.emplace_back("安装类型", !status.kind                               ? kUnknown
                                 : *status.kind == InstallationKind::Server ? kKindServer
                                                                            : kKindClient);
  lines.emplace_back("安装路径文件", status.installPathFile ? kYes : kNone);
  lines.emplace_back("未完成的安装标记", status.incompleteMark ? kYes : kNone);
  lines.emplace_back("暂存文件夹",
                     status.stagingLeftovers.empty() ? kNone : status.stagingLeftovers[0]);
  lines.emplace_back("自启动值 " + status.runValueName, presence(status.runValue));
  lines.emplace_back("登录启动项", presence(status.loginEntry));
  if (!status.wineRegistry) {
    lines.emplace_back("Wine 注册表中的自启动值", kNoWineRegistry);
    lines.emplace_back("控件注册", kNoWineRegistry);
  } else {
    lines.emplace_back("Wine 注册表中的自启动值", presence(status.wineRunValue));
    for (const ControlRegistration& control : status.controls) {
      lines.emplace_back("控件 " + control.file, control.registered ? kRegistered : kNotRegistered);
    }
  }
  lines.emplace_back("最近的安装日志", presence(status.lastLog));
  return lines;
}

}  // namespace norvel
