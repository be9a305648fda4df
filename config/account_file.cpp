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
// The password is never shown in clear: the user typed it and knows it.
constexpr char kMaskedPassword[] = "******";

std::string accountRecord(const Form& form) {
  return trimSetting(form.text(SettingBox::AdministratorName)) + kStar +
         trimSetting(form.text(SettingBox::Organisation)) + kAccountFixedStart + kAccountFixedEnd;
}

}  // namespace

std::string serverClosingMessage(const std::string& administratorName) {
  return std::string(kClosingBeforeName) + administratorName + kClosingBetween + kMaskedPassword +
         kClosingAfterPassword + "\n" + kClosingLastLine;
}

StageOutcome writeAccountFile(RunContext& run) {
  const std::string file = run.InstallPath + kAccountFile;
  run.steps.run(kStage, "删除旧的 UserInfo.txt", [&] {
    if (!run.services.files.matchFiles(file).empty()) run.services.files.deleteFile(file);
  });
  // Replaced whole, so that a file the existence test could not see is never extended.
  run.steps.run(kStage, "写入 UserInfo.txt", [&] {
    run.services.files.writeTextLines(
        file, {accountRecord(run.form), trimSetting(run.form.text(SettingBox::Organisation))},
        WriteMode::Replace);
    run.services.log.info("account file written: " + file);
  });
  run.messages.show(serverClosingMessage(trimSetting(run.form.text(SettingBox::AdministratorName))),
                    MessageButtons::OkOnly, kCaptionNotice);
  run.startCommand(kStage, fileManagerCommand(run.InstallPath), WindowStyle::MaximizedFocus);
  return StageOutcome::goOn();
}

}  // namespace norvel
