#include "config/account_file.h"

#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr char kStage[] = "账户文件";
constexpr char kAccountFile[] = "\\SerFile\\UserInfo.txt";
constexpr char kStar[] = "☆";
constexpr char kAccountFixedStart[] = "☆管理员☆F☆--☆N☆";
constexpr char kAccountFixedEnd[] = "Y☆2☆ABCDE☆ABCDE☆Y☆Y☆";

constexpr char kClosingBeforeName[] = "    服务器程序安装结束。服务器管理员以用户名“";
constexpr char kClosingBetween[] = "”及密码“";
constexpr char kClosingAfterPassword[] = "”";
constexpr char kClosingLastLine[] = "在网上任一客户机上注册登记，登录后可对服务器进行配置与管理。";

std::string accountRecord(const Form& form) {
  return trimSetting(form.text(SettingBox::AdministratorName)) + kStar +
         trimSetting(form.text(SettingBox::Organisation)) + kAccountFixedStart + kAccountFixedEnd;
}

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

StageOutcome writeAccountFile(RunContext& run) {
  const std::string file = run.targetFolder() + kAccountFile;
  run.steps.run(kStage, "删除旧的 UserInfo.txt", [&] {
    if (!run.services.files.matchFiles(file).empty()) run.services.files.deleteFile(file);
  });
  // Replaced whole, so that a file the existence test could not see is never extended.
  run.steps.run(kStage, "写入 UserInfo.txt", [&] {
    run.services.files.writeTextLines(
        file, {accountRecord(run.form), trimSetting(run.form.text(SettingBox::Organisation))},
        WriteMode::ReplaceOwnerOnly);
    run.services.log.info("account file written: " + run.InstallPath + kAccountFile);
  });
  return StageOutcome::goOn();
}

StageOutcome finishServerInstallation(RunContext& run) {
  run.messages.show(serverClosingMessage(trimSetting(run.form.text(SettingBox::AdministratorName)),
                                         trimSetting(run.form.text(SettingBox::Password))),
                    MessageButtons::OkOnly, kCaptionNotice);
  run.startCommand(kStage, fileManagerCommand(run.InstallPath), WindowStyle::MaximizedFocus);
  return StageOutcome::goOn();
}

}  // namespace norvel
