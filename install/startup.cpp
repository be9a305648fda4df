/*
 * Readies the program before any install. It takes the single-instance lock and reads the SF.txt
 * defaults and which package folders exist, without touching the window. fillFromStartup then
 * applies these to the form and shows the first failure as a critical message. runStartup does
 * both in order and skips the reading when the lock was refused. enterKind and chooseKind switch
 * the form between server and client settings and record the kind in WindowValues.
 */
#include "install/startup.h"

#include "install/defaults_file.h"
#include "platform/drive_map.h"
#include "platform/failure.h"

namespace norvel {
namespace {

constexpr const char kPrefixUnusable[] = "无法准备驱动器目录 ";
constexpr const char kDefaultsUnreadable[] = "无法读取默认设置文件 ";
constexpr const char kPackageFoldersUnreadable[] = "无法查找安装包文件夹：";
constexpr const char kLockUnusable[] = "无法创建单实例锁：";

// Offers the kinds whose package folders exist; only one package selects its kind.
void offerPackages(Form& form, WindowValues& window, bool server, bool client) {
  form.setEnabled(OptionButton::ServerKind, server);
  form.setEnabled(OptionButton::ClientKind, client);
  // When both packages exist, the kind stays as it was; fillFromStartup has already entered the
  // client kind. When neither exists, Start is disabled so no run can begin.
  if (server && !client) {
    chooseKind(form, window, InstallationKind::Server);
  } else if (client && !server) {
    chooseKind(form, window, InstallationKind::Client);
  } else if (!server && !client) {
    form.setEnabled(Button::Start, false);
  }
}

}  // namespace

std::string prefixUnusableMessage(const std::filesystem::path& prefix, const std::string& reason) {
  return kPrefixUnusable + prefix.string() + kReasonSeparator + reason;
}

std::string defaultsUnreadableMessage(const std::filesystem::path& file,
                                      const std::string& reason) {
  return kDefaultsUnreadable + file.string() + kReasonSeparator + reason;
}

void enterKind(Form& form, WindowValues& window, InstallationKind kind) {
  const bool server = kind == InstallationKind::Server;
  form.setVisible(server ? Group::ServerSettings : Group::ClientSettings, true);
  form.setVisible(server ? Group::ClientSettings : Group::ServerSettings, false);
  window.InstallKind = kind;
}

void chooseKind(Form& form, WindowValues& window, InstallationKind kind) {
  form.select(kind == InstallationKind::Server ? OptionButton::ServerKind
                                               : OptionButton::ClientKind);
  enterKind(form, window, kind);
}

namespace {

// SF.txt of the folder, or the Failure that says which file could not be read and why.
Defaults readDefaultsOf(const std::filesystem::path& workingFolder) {
  const std::filesystem::path file = workingFolder / kDefaultsFileName;
  try {
    // A Failure is rethrown with the file's full path in front; other exception types pass through
    // unchanged.
    return readDefaultsFile(file);
  } catch (const Failure& failure) {
    throw Failure(defaultsUnreadableMessage(file, failure.what()));
  }
}

}  // namespace

void loadDefaultsFile(Form& form, const std::filesystem::path& workingFolder) {
  applyDefaults(form, readDefaultsOf(workingFolder));
}

void loadDefaultsFile(RunSettings& settings, const std::filesystem::path& workingFolder) {
  applyDefaults(settings, readDefaultsOf(workingFolder));
}

std::string choosePackageFolder(const std::string& programFolder,
                                const std::optional<std::filesystem::path>& given,
                                const std::filesystem::path& workingFolder) {
  // For example, "pkg" given with working folder "/media/cd" yields "/media/cd/pkg". The given
  // folder is not checked for existence.
  if (given) return (given->is_absolute() ? *given : workingFolder / *given).string();
  std::error_code error;
  const std::filesystem::path own(programFolder);
  // With an error code, is_directory reports false on any error, so an unreadable program folder
  // falls through to the working folder.
  if (std::filesystem::is_directory(own / kServerPackageFolder, error) ||
      std::filesystem::is_directory(own / kClientPackageFolder, error)) {
    return programFolder;
  }
  return workingFolder.string();
}

std::optional<std::string> takeInstanceLock(InstanceLock& lock) {
  try {
    // False means another run holds the lock; a Failure means the lock could not be had, and its
    // text follows the prefix.
    if (lock.acquire()) return std::nullopt;
    return kAlreadyRunning;
  } catch (const Failure& failure) {
    return kLockUnusable + std::string(failure.what());
  }
}

StartupReading readStartup(const StartupServices& services) {
  StartupReading reading;
  try {
    // The two parts are tried independently, so an unreadable SF.txt still lets the package
    // folders be looked for.
    reading.defaults = readDefaultsOf(services.workingFolder);
  } catch (const Failure& failure) {
    reading.defaultsFailure = failure.what();
  }
  const std::string& base = services.programFolder;
  try {
    // If the first lookup throws, both flags stay false and only packagesFailure is set.
    reading.serverPackage =
        services.files.folderExists(joinWindowsPath(base, kServerPackageFolder));
    reading.clientPackage =
        services.files.folderExists(joinWindowsPath(base, kClientPackageFolder));
  } catch (const Failure& failure) {
    reading.packagesFailure = kPackageFoldersUnreadable + std::string(failure.what());
  }
  return reading;
}

bool fillFromStartup(Form& form, WindowValues& window, StartupServices& services,
                     const StartupReading& reading) {
  // The first failure shows its message and ends start-up, in a fixed order: the lock refusal
  // before the form is touched, then the defaults, then the package folders.
  if (services.lockRefusal) {
    services.messages.show(*services.lockRefusal, MessageButtons::OkCritical, kCaptionProgram);
    return false;
  }
  // This is entered first, so the client group is the one shown and offerPackages starts from the
  // client kind.
  enterKind(form, window, InstallationKind::Client);
  if (!reading.defaults) {
    services.messages.show(reading.defaultsFailure, MessageButtons::OkCritical, kCaptionError);
    return false;
  }
  applyDefaults(form, *reading.defaults);
  if (!reading.packagesFailure.empty()) {
    services.messages.show(reading.packagesFailure, MessageButtons::OkCritical, kCaptionError);
    return false;
  }
  offerPackages(form, window, reading.serverPackage, reading.clientPackage);
  return true;
}

bool runStartup(Form& form, WindowValues& window, StartupServices& services) {
  // A refused second instance reads nothing.
  return fillFromStartup(form, window, services,
                         services.lockRefusal ? StartupReading{} : readStartup(services));
}

}  // namespace norvel
