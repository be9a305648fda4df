#include "system/uninstall.h"

#include <system_error>

#include "platform/failure.h"
#include "platform/registry_store.h"
#include "system/autostart.h"
#include "system/login_entry.h"

namespace norvel {
namespace {

constexpr char kUninstallQuestion[] = "确要卸载文件传输系统客户软件吗？";
constexpr char kUninstallDone[] = "卸载成功，请重新启动电脑。";
constexpr char kUninstallFailed[] = "卸载失败：";
constexpr char kPrefixMissingStart[] = "驱动器目录 ";
constexpr char kPrefixMissingEnd[] = " 不存在。";

void removeClientAutostart(const AutostartPlaces& places) {
  RegistryStore store(RegistryStore::defaultFile(places.prefix));
  std::error_code error;
  if (std::filesystem::exists(store.file(), error) || error) {
    store.createKey(kRunKeyPath);
    store.deleteValue(kRunKeyPath, kClientAutostartValue);
  }
  removeLoginEntry(places.autostartDir, kClientAutostartValue);
}

}  // namespace

bool checkPrefixExists(MessageBox& messages, const std::filesystem::path& prefix) {
  std::error_code error;
  if (std::filesystem::is_directory(prefix, error)) return true;
  messages.show(kPrefixMissingStart + prefix.string() + kPrefixMissingEnd,
                MessageButtons::OkCritical, kCaptionError);
  return false;
}

bool uninstallClient(MessageBox& messages, const AutostartPlaces& places, InstallLog& log) {
  if (!checkPrefixExists(messages, places.prefix)) {
    log.error("uninstall: drive prefix " + places.prefix.string() + " does not exist");
    return false;
  }
  if (messages.show(kUninstallQuestion, MessageButtons::YesNo, kCaptionNotice) !=
      MessageAnswer::Yes) {
    log.info("uninstall declined");
    return false;
  }
  try {
    removeClientAutostart(places);
  } catch (const Failure& failure) {
    log.error(std::string("uninstall failed: ") + failure.what());
    messages.show(kUninstallFailed + std::string(failure.what()), MessageButtons::OkCritical,
                  kCaptionError);
    return false;
  }
  log.info(std::string("uninstall: autostart value ") + kClientAutostartValue +
           " and its login entry removed");
  messages.show(kUninstallDone, MessageButtons::OkOnly, kCaptionNotice);
  return true;
}

}  // namespace norvel
