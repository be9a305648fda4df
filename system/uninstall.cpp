#include "system/uninstall.h"

#include <system_error>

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
constexpr char kPrefixMissingStart[] = "驱动器目录 ";
constexpr char kPrefixMissingEnd[] = " 不存在。";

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
    std::error_code error;
    if (std::filesystem::exists(store.file(), error) || error) {
      store.createKey(kRunKeyPath);
      store.deleteValue(kRunKeyPath, kClientAutostartValue);
    }
  });
  if (wine.used() && wine.present())
    attempt([&] { removeWineRunValue(wine, events, kClientAutostartValue); });
  attempt([&] { removeLoginEntry(places.autostartDir, kClientAutostartValue, places.prefix); });
  for (const auto& earlier : places.earlierAutostartDirs) {
    try {
      removeLoginEntry(earlier, kClientAutostartValue, places.prefix);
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
