#include "install/closing_messages.h"

#include "platform/text_encoding.h"

namespace norvel {
namespace {

// The failed steps of the closing stages are reported under the stage that wrote the kind's
// settings just before, as the summary has always named them.
constexpr char kClientStage[] = "客户机数据库";
constexpr char kServerStage[] = "账户文件";
constexpr char kClosingBeforePath[] = "安装结束,请启动软件(双击文件 ";
constexpr char kClosingAfterPath[] =
    "\\NorVelT.exe )并注册，在通过管理员审核后，软件即可正常使用。";
constexpr char kClosingBeforeName[] = "    服务器程序安装结束。服务器管理员以用户名“";
constexpr char kClosingBetween[] = "”及密码“";
constexpr char kClosingAfterPassword[] = "”";
constexpr char kClosingLastLine[] = "在网上任一客户机上注册登记，登录后可对服务器进行配置与管理。";

// The password stands in the message as typed: there is no confirmation box, so this is where
// the administrator catches a typing mistake. It is a secret of the window alone.
MessageText serverClosingMessage(const std::string& administratorName,
                                 const std::string& password) {
  MessageText text(kClosingBeforeName);
  text.append(administratorName).append(kClosingBetween).appendSecret(password);
  text.append(kClosingAfterPassword).append("\n").append(kClosingLastLine);
  return text;
}

}  // namespace

StageOutcome finishClientInstallation(RunContext& run) {
  run.steps.run(kClientStage, "显示结束提示", [&] {
    run.messages.show(kClosingBeforePath + run.InstallPath + kClosingAfterPath,
                      MessageButtons::OkOnly, kCaptionNotice);
  });
  run.startCommand(kClientStage, fileManagerCommand(run.InstallPath), WindowStyle::MaximizedFocus);
  return StageOutcome::goOn();
}

StageOutcome finishServerInstallation(RunContext& run) {
  run.messages.show(serverClosingMessage(run.settings.trimmed(SettingBox::AdministratorName),
                                         run.settings.trimmed(SettingBox::Password)),
                    MessageButtons::OkOnly, kCaptionNotice);
  run.startCommand(kServerStage, fileManagerCommand(run.InstallPath), WindowStyle::MaximizedFocus);
  return StageOutcome::goOn();
}

}  // namespace norvel
