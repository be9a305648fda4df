#include "system/uninstall.h"

#include "platform/failure.h"
#include "platform/registry_store.h"
#include "system/autostart.h"
#include "system/login_entry.h"
#include "system/wine_registry.h"

namespace norvel {
namespace {

constexpr char kUninstallQuestion[] = "确要卸载文件传输系统客户软件吗？";
constexpr char kUninstallDone[] = "卸载成功，请重新启动电脑。";
constexpr char kUninstallFailed[] = "卸载失败：";

constexpr char kReasonsSeparator[] = "；";
constexpr char kEarlierEntryStays[] = "旧版本留下的登录启动项未能删除：";

// Removes the value and its entries, each on its own: one that cannot be removed does not keep
// the others. Gives the reasons of those that could not.
std::vector<std::string> removeClientAutostart(const AutostartPlaces& places, Wine& wine,
                                               EventPump& events) {
  std::vector<std::string> reasons;
  auto attempt = [&](auto&& removal) {
    try {
      removal();
    } catch (const Failure& failure) {
      reasons.push_back(failure.what());
    }
  };
  attempt([&] {
    RegistryStore store(RegistryStore::defaultFile(places.prefix));
    store.createKey(kRunKeyPath);
    store.deleteValue(kRunKeyPath, kClientAutostartValue);
  });
  if (wine.present()) attempt([&] { removeWineRunValue(wine, events, kClientAutostartValue); });
  attempt([&] { removeLoginEntry(places.autostartDir, kClientAutostartValue); });
  for (const auto& earlier : places.earlierAutostartDirs) {
    try {
      removeLoginEntry(earlier, kClientAutostartValue);
    } catch (const Failure& failure) {
      reasons.push_back(kEarlierEntryStays + std::string(failure.what()));
    }
  }
  wine.finish(events);
  return reasons;
}

std::string joined(const std::vector<std::string>& reasons) {
  std::string text;
  for (const auto& reason : reasons) text += (text.empty() ? "" : kReasonsSeparator) + reason;
  return text;
}

}  // namespace

bool uninstallClient(MessageBox& messages, const AutostartPlaces& places, Wine& wine,
                     EventPump& events, InstallLog& log) {
  if (messages.show(kUninstallQuestion, MessageButtons::YesNo, kCaptionNotice) !=
      MessageAnswer::Yes) {
    log.info("uninstall declined");
    return false;
  }
  const std::vector<std::string> reasons = removeClientAutostart(places, wine, events);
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

}  // namespace norvel
