#include "system/uninstall.h"

#include "platform/failure.h"
#include "platform/registry_store.h"
#include "system/autostart.h"
#include "system/login_entry.h"

namespace norvel {
namespace {

constexpr char kUninstallQuestion[] = "确要卸载文件传输系统客户软件吗？";
constexpr char kUninstallDone[] = "卸载成功，请重新启动电脑。";
constexpr char kUninstallFailed[] = "卸载失败：";

void removeClientAutostart(const AutostartPlaces& places) {
  RegistryStore store(RegistryStore::defaultFile(places.prefix));
  store.createKey(kRunKeyPath);
  store.deleteValue(kRunKeyPath, kClientAutostartValue);
  removeLoginEntry(places.autostartDir, kClientAutostartValue);
}

}  // namespace

bool uninstallClient(MessageBox& messages, const AutostartPlaces& places, InstallLog& log) {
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
