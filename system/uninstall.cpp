#include "system/uninstall.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_replace.h"
#include "platform/mount_points.h"
#include "platform/text_file.h"
#include "platform/tree_removal.h"
#include "platform/whole_file.h"
#include "run/run_context.h"
#include "system/autostart.h"
#include "system/component_registration.h"
#include "system/database_backup.h"
#include "system/login_entry.h"
#include "system/registry_store.h"
#include "system/run_value.h"
#include "system/wine_registry.h"
#include "system/wine_registry_file.h"

namespace norvel {
namespace {

constexpr char kUninstallQuestion[] = "确要卸载文件传输系统客户软件吗？";
constexpr char kUninstallDone[] = "卸载成功，请重新启动电脑。";
constexpr char kUninstallFailed[] = "卸载失败：";
constexpr char kPrefixMissingStart[] = "驱动器目录 ";
constexpr char kPrefixMissingEnd[] = " 不存在。";
constexpr char kFilesQuestionStart[] = "确要卸载文件传输系统并删除安装文件夹 ";
constexpr char kFilesQuestionEnd[] = " 吗？";
constexpr char kBackupMade[] = "数据库已备份到 ";
constexpr char kBackupMadeEnd[] = "。";
constexpr char kBackupFailed[] = "未能备份数据库，没有删除任何内容：";
constexpr char kUninstallIncomplete[] = "卸载未能全部完成，以下步骤失败：";
constexpr char kRemovalMarkText[] =
    "norvel-setup: a removal of the installation in this folder has begun and not finished.";
constexpr char kMountRefusedStart[] = "不能卸载：安装文件夹 ";
constexpr char kMountRefusedMiddle[] = " 中的 ";
constexpr char kMountRefusedPath[] = "（";
constexpr char kMountRefusedEnd[] = "）";

constexpr char kStage[] = "卸载";
constexpr char kReasonsSeparator[] = "；";
constexpr char kEarlierEntryStays[] = "旧版本留下的登录启动项未能删除：";

// The start entries a removal of the files takes: only those that start the program in the
// install folder being removed, not those of an installation elsewhere.
struct StartsIn {
  std::string folder;                  // Windows form
  std::filesystem::path nativeFolder;  // where a login entry's program starts
};

std::optional<std::string> storedValue(const RegistryStore& store, const std::string& valueName) {
  std::error_code error;
  if (!std::filesystem::exists(store.file(), error) && !error) return std::nullopt;
  return store.value(kRunKeyPath, valueName);
}

// The Run value in Wine's registry file; nothing when the prefix has none, or it cannot be read.
std::optional<std::string> wineFileValue(const std::filesystem::path& prefix,
                                         const std::string& valueName) {
  std::string text;
  try {
    if (!readFileIfPresent(prefix / kWineMachineRegistryFile, text)) return std::nullopt;
  } catch (const Failure&) {
    return std::nullopt;
  }
  return wineRunValue(wineRegistryValues(text), valueName);
}

// Removes the value and its entries, each on its own: one that cannot be removed does not keep
// the others. With only, a value that starts the program in another folder stays, in the
// program's store and in Wine's registry (judged by the store where Wine's registry file does not
// hold it), and so do the login entries of another folder. Gives the reasons of those that could
// not be removed.
std::vector<std::string> removeAutostart(const AutostartPlaces& places, Wine& wine,
                                         EventPump& events, const std::string& valueName,
                                         const std::optional<StartsIn>& only, InstallLog& log) {
  std::vector<std::string> reasons;
  auto attempt = [&](auto&& removal) {
    try {
      removal();
    } catch (const Failure& failure) {
      reasons.push_back(failure.what());
    }
  };
  auto ours = [&](const std::optional<std::string>& data, const char* where) {
    if (!only || !data || runValueStartsIn(*data, only->folder)) return true;
    log.info("uninstall: " + valueName + " in " + where + " starts " + *data + ", left as it is");
    return false;
  };
  bool storeOurs = true;
  attempt([&] {
    RegistryStore store(RegistryStore::defaultFile(places.prefix));
    const std::optional<std::string> data = storedValue(store, valueName);
    storeOurs = ours(data, "the program's registry store");
    if (!data || !storeOurs) return;
    store.createKey(kRunKeyPath);
    store.deleteValue(kRunKeyPath, valueName);
  });
  const std::optional<std::string> inWine = wineFileValue(places.prefix, valueName);
  const bool wineOurs = inWine ? ours(inWine, "Wine's registry") : storeOurs;
  if (wine.used() && wine.present() && wineOurs) {
    attempt([&] { removeWineRunValue(wine, events, valueName); });
  }
  std::optional<std::filesystem::path> entriesIn;
  if (only) entriesIn = only->nativeFolder;
  attempt([&] { removeLoginEntry(places.autostartDir, valueName, places.prefix, entriesIn); });
  for (const auto& earlier : places.earlierAutostartDirs) {
    try {
      removeLoginEntry(earlier, valueName, places.prefix, entriesIn);
    } catch (const Failure& failure) {
      reasons.push_back(kEarlierEntryStays + std::string(failure.what()));
    }
  }
  return reasons;
}

std::string joined(const std::vector<std::string>& reasons) {
  std::string text;
  for (const auto& reason : reasons) text += (text.empty() ? "" : kReasonsSeparator) + reason;
  return text;
}

// The kinds' Run values a removal of the files takes along: the client's always (as the uninstall
// button), the server's for a server installation, whose login entry would otherwise start a
// program that is gone.
std::vector<std::string> autostartValuesOf(const InstalledFiles& installed) {
  std::vector<std::string> names = {kClientAutostartValue};
  if (installed.kind == InstallationKind::Server) names.push_back(kServerAutostartValue);
  return names;
}

void unregisterControls(UninstallServices& services, StepRecorder& steps,
                        const InstalledFiles& installed, FilesUninstall& done) {
  if (!installed.folderExists || !services.wine.present()) return;
  for (const char* control : kControlFiles) {
    const std::string file = joinWindowsPath(installed.installFolder, control);
    bool present = false;
    steps.run(kStage, "检查 " + file, [&] { present = services.files.fileExists(file); });
    if (!present) continue;
    const Command command = unregistrationCommand(file);
    services.log.info("command: " + command.text());
    steps.run(kStage, "启动 " + command.text(), [&] {
      if (services.commands.run(command, WindowStyle::Hidden).ran) done.wineStepsRan = true;
    });
  }
}

// Empties the folder with the run's own removal, then removes the folder itself (never a link
// put in its place).
void removeFolder(UninstallServices& services, StepRecorder& steps, const InstalledFiles& installed,
                  FilesUninstall& done) {
  if (!installed.folderExists) return;
  const Command removal = removalCommand(installed.installFolder);
  services.log.info("command: " + removal.text());
  done.folderRemoved = steps.run(kStage, "删除 " + installed.installFolder, [&] {
    // Marked first: the removal takes hidden entries last, so a removal ended part way leaves a
    // folder still known as an installation, which the next `uninstall --files` removes.
    if (installed.folderFd < 0) throw PathFailure(installed.installFolder, ENOENT);
    replaceFileAt(installed.folderFd, kIncompleteMark, encodeTextLines({kRemovalMarkText}),
                  FileAccess::FollowUmask,
                  joinWindowsPath(installed.installFolder, kIncompleteMark));
    services.commands.run(removal, WindowStyle::Hidden);
    const std::filesystem::path native = services.files.nativePath(installed.installFolder);
    if (::rmdir(native.c_str()) != 0) {
      throw PathFailure(installed.installFolder, errno);
    }
  });
}

// Removes what ended runs left beside the install folder (a staging folder, a replaced
// installation), never following a link nor entering a mount point there.
void removeStagingLeftovers(UninstallServices& services, StepRecorder& steps,
                            const InstalledFiles& installed) {
  for (const std::string& name : installed.leftoverNames) {
    const std::filesystem::path shown =
        services.files.nativePath(installed.installFolder).parent_path() / name;
    steps.run(kStage, "删除 " + windowsForm(shown.string()), [&] {
      removeEntryAt(installed.parentFd, name, shown);
      services.log.info("uninstall: removed what an ended run left: " + shown.string());
    });
  }
}

// The first mount point at the install folder or below it, named in the folder's Windows form
// with its Linux path beside it; "" when there is none.
std::string mountPointIn(const InstalledFiles& installed) {
  if (!installed.folderExists) return "";
  const std::vector<std::filesystem::path> points = mountPointsWithin(installed.nativeFolder);
  if (points.empty()) return "";
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(installed.nativeFolder, error);
  std::string point = installed.installFolder;
  for (const auto& part : points.front().lexically_relative(resolved)) {
    if (part != ".") point = joinWindowsPath(point, part.string());
  }
  return point + kMountRefusedPath + points.front().string() + kMountRefusedEnd;
}

std::string failureLines(const std::vector<FailedStep>& failures) {
  std::string text;
  for (const FailedStep& failure : failures) text += "\n" + failure.action + "：" + failure.reason;
  return text;
}

}  // namespace

bool checkPrefixExists(MessageBox& messages, const std::filesystem::path& prefix) {
  std::error_code error;
  if (std::filesystem::is_directory(prefix, error)) return true;
  messages.show(kPrefixMissingStart + prefix.string() + kPrefixMissingEnd,
                MessageButtons::OkCritical, kCaptionError);
  return false;
}

bool uninstallClient(MessageBox& messages, const AutostartPlaces& places, Wine& wine,
                     EventPump& events, InstallLog& log) {
  if (!checkPrefixExists(messages, places.prefix)) {
    log.error("uninstall: drive prefix " + places.prefix.string() + " does not exist");
    return false;
  }
  if (messages.show(kUninstallQuestion, MessageButtons::YesNo, kCaptionNotice) !=
      MessageAnswer::Yes) {
    log.info("uninstall declined");
    return false;
  }
  const std::vector<std::string> reasons =
      removeAutostart(places, wine, events, kClientAutostartValue, std::nullopt, log);
  wine.finish(events);
  if (!reasons.empty()) {
    log.error("uninstall failed: " + joined(reasons));
    messages.show(kUninstallFailed + joined(reasons), MessageButtons::OkCritical, kCaptionError);
    return false;
  }
  log.info(std::string("uninstall: autostart value ") + kClientAutostartValue +
           " and its login entry removed");
  messages.show(kUninstallDone, MessageButtons::OkOnly, kCaptionNotice);
  return true;
}

FilesUninstall uninstallWithFiles(UninstallServices& services, const AutostartPlaces& places,
                                  const InstalledFiles& installed) {
  FilesUninstall done;
  MessageBox& messages = services.messages;
  InstallLog& log = services.log;
  // Refused before the question and before anything is changed: the folder is removed whole, and
  // what is mounted in it is not the installation's to remove.
  const std::string mountPoint = mountPointIn(installed);
  if (!mountPoint.empty()) {
    log.error("uninstall: mount point in " + installed.installFolder + ": " + mountPoint);
    done.mountPoint = mountPoint;
    messages.show(kMountRefusedStart + installed.installFolder + kMountRefusedMiddle + mountPoint +
                      kMountPointLeftAlone + "。",
                  MessageButtons::OkCritical, kCaptionError);
    return done;
  }
  if (messages.show(kFilesQuestionStart + installed.installFolder + kFilesQuestionEnd,
                    MessageButtons::YesNoDefaultNo, kCaptionNotice) != MessageAnswer::Yes) {
    log.info("uninstall declined");
    return done;
  }
  done.confirmed = true;
  StepRecorder steps(log);
  if (installed.kind == InstallationKind::Server && installed.folderExists &&
      !installed.backupFolder.empty()) {
    const bool archived = steps.run(kStage, "备份数据库", [&] {
      done.backupArchive = archiveServerData(services.files.nativePath(installed.installFolder),
                                             installed.backupFolder, services.events, log);
    });
    if (!archived) {
      done.backupFailed = true;
      done.failures = steps.failures();
      messages.show(kBackupFailed + steps.failures().back().reason, MessageButtons::OkCritical,
                    kCaptionError);
      return done;
    }
    if (!done.backupArchive.empty()) {
      messages.show(kBackupMade + windowsForm(done.backupArchive.string()) + kBackupMadeEnd,
                    MessageButtons::OkOnly, kCaptionNotice);
    }
  }
  for (const std::string& name : autostartValuesOf(installed)) {
    const StartsIn only{installed.installFolder, installed.nativeFolder};
    for (const std::string& reason :
         removeAutostart(places, services.wine, services.events, name, only, log)) {
      steps.record(kStage, "删除自启动值 " + name, reason);
    }
  }
  unregisterControls(services, steps, installed, done);
  services.wine.finish(services.events);
  removeFolder(services, steps, installed, done);
  removeStagingLeftovers(services, steps, installed);
  done.failures = steps.failures();
  if (!done.failures.empty()) {
    messages.show(kUninstallIncomplete + failureLines(done.failures), MessageButtons::OkCritical,
                  kCaptionError);
    return done;
  }
  log.info("uninstall: " + installed.installFolder + " removed with its autostart values");
  messages.show(kUninstallDone, MessageButtons::OkOnly, kCaptionNotice);
  return done;
}

}  // namespace norvel
