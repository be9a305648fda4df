#include "install/check_settings.h"

#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr const char kNeedOrganisation[] = "请输入使用单位名称。";
constexpr const char kNeedServerAddress[] = "请输入服务网卡的IP地址。";
constexpr const char kBadAddress[] = "IP地址输入出错。";
constexpr const char kNeedFilePort[] = "请输入文件服务端口的端口号。";
constexpr const char kNeedMessagePort[] = "请输入消息服务端口的端口号。";
constexpr const char kNeedAdministratorName[] = "请输入系统管理员的真实姓名。";
constexpr const char kNeedAdministratorPassword[] = "请输入系统管理员的密码。";
constexpr const char kNeedServerIp[] = "请输入服务器IP地址。";
constexpr const char kNeedServerPort[] = "请输入服务端口的端口号。";

enum class Rule { NotEmpty, HasFullStop };

struct Check {
  SettingBox box;
  Rule rule;
  const char* message;
};

constexpr Check kServerChecks[] = {
    {SettingBox::Organisation, Rule::NotEmpty, kNeedOrganisation},
    {SettingBox::ServerAddress, Rule::NotEmpty, kNeedServerAddress},
    {SettingBox::ServerAddress, Rule::HasFullStop, kBadAddress},
    {SettingBox::FilePort, Rule::NotEmpty, kNeedFilePort},
    {SettingBox::MessagePort, Rule::NotEmpty, kNeedMessagePort},
    {SettingBox::AdministratorName, Rule::NotEmpty, kNeedAdministratorName},
    {SettingBox::Password, Rule::NotEmpty, kNeedAdministratorPassword},
};

constexpr Check kClientChecks[] = {
    {SettingBox::ServerIp, Rule::NotEmpty, kNeedServerIp},
    {SettingBox::ServerIp, Rule::HasFullStop, kBadAddress},
    {SettingBox::ServerPort, Rule::NotEmpty, kNeedServerPort},
};

bool passes(const Check& check, const std::string& text) {
  return check.rule == Rule::NotEmpty ? !text.empty() : text.find('.') != std::string::npos;
}

template <size_t N>
bool runChecks(RunContext& run, const Check (&checks)[N]) {
  for (const Check& check : checks) {
    if (!passes(check, trimSetting(run.form.text(check.box)))) {
      run.messages.show(check.message, MessageButtons::OkOnly, kCaptionError);
      return false;
    }
  }
  return true;
}

}  // namespace

StageOutcome CheckSettings(RunContext& run) {
  if (run.isServer() && !runChecks(run, kServerChecks))
    return StageOutcome::stop(RunResult::Refused);
  if (run.isClient() && !runChecks(run, kClientChecks))
    return StageOutcome::stop(RunResult::Refused);
  return StageOutcome::goOn();
}

}  // namespace norvel
