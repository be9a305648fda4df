#include "app/model/window_handlers.h"

#include <cstdlib>
#include <string_view>

#include "install/defaults_file.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace norvel {

namespace {

constexpr const char kAlreadyRunning[] = "程序已经运行！";
constexpr const char kDefaultsUnreadable[] = "无法读取默认设置文件 ";
constexpr const char kPackageFoldersUnreadable[] = "无法查找安装包文件夹：";
constexpr const char kReasonSeparator[] = "：";

enum class Kind { Server, Client };

// Shows the kind's group, hides the other and records the kind, in this order.
void enterKind(Form& form, WindowValues& window, Kind kind) {
  const bool server = kind == Kind::Server;
  form.setVisible(server ? Group::Frame1 : Group::Frame3, true);
  form.setVisible(server ? Group::Frame3 : Group::Frame1, false);
  window.InstallKind = server ? kKindServer : kKindClient;
}

void onOptionClick(Form& form, WindowValues& window, OptionButton option, Kind kind) {
  if (window.runInProgress) {
    form.select(window.InstallKind == kKindServer ? OptionButton::Option1 : OptionButton::Option2);
    return;
  }
  if (form.isSelected(option)) enterKind(form, window, kind);
}

bool loadDefaults(Form& form, StartupServices& services) {
  const std::filesystem::path file = services.workingFolder / kDefaultsFileName;
  try {
    applyDefaults(form, readDefaultsFile(file));
    return true;
  } catch (const Failure& failure) {
    services.messages.show(kDefaultsUnreadable + file.string() + kReasonSeparator + failure.what(),
                           kOkCritical, kCaptionError);
    return false;
  }
}

// Offers the kinds whose package folders exist; only the server package selects the server kind.
void offerPackages(Form& form, WindowValues& window, bool server, bool client) {
  form.setEnabled(OptionButton::Option1, server);
  form.setEnabled(OptionButton::Option2, client);
  if (server && !client) {
    form.select(OptionButton::Option1);
    onOption1Click(form, window);
  } else if (client && !server) {
    form.select(OptionButton::Option2);
    onOption2Click(form, window);
  } else if (!server && !client) {
    form.setEnabled(Button::Command1, false);
  }
}

bool detectPackages(Form& form, WindowValues& window, StartupServices& services) {
  const std::string base = services.programFolder + "\\";
  try {
    const bool server = services.files.folderExists(base + kServerPackageFolder);
    const bool client = services.files.folderExists(base + kClientPackageFolder);
    offerPackages(form, window, server, client);
    return true;
  } catch (const Failure& failure) {
    services.messages.show(kPackageFoldersUnreadable + std::string(failure.what()), kOkCritical,
                           kCaptionError);
    return false;
  }
}

}  // namespace

bool runStartup(Form& form, WindowValues& window, StartupServices& services) {
  if (services.anotherInstanceRunning) {
    services.messages.show(kAlreadyRunning, kOkCritical, kCaptionProgram);
    return false;
  }
  enterKind(form, window, Kind::Client);
  return loadDefaults(form, services) && detectPackages(form, window, services);
}

void onOption1Click(Form& form, WindowValues& window) {
  onOptionClick(form, window, OptionButton::Option1, Kind::Server);
}

void onOption2Click(Form& form, WindowValues& window) {
  onOptionClick(form, window, OptionButton::Option2, Kind::Client);
}

std::filesystem::path defaultAutostartDir() {
  std::string_view dirs;
  if (const char* value = std::getenv("XDG_CONFIG_DIRS")) dirs = value;
  const std::filesystem::path first(dirs.substr(0, dirs.find(':')));
  // Relative entries are invalid by the XDG base directory rules and are ignored.
  const std::filesystem::path configDir = first.is_absolute() ? first : "/etc/xdg";
  return configDir / "autostart";
}

}  // namespace norvel
