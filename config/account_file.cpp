/*
 * Writes SerFile\UserInfo.txt in the run's target folder as two lines: a ☆-separated record of the
 * trimmed administrator name, the organisation and fixed fields, then the organisation alone.
 * Deleting and writing are separate steps of the run, and the stage always goes on.
 */
#include "config/account_file.h"

#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr char kStage[] = "账户文件";
constexpr char kAccountFile[] = "\\SerFile\\UserInfo.txt";
constexpr char kStar[] = "☆";
constexpr char kAccountFixedStart[] = "☆管理员☆F☆--☆N☆";
constexpr char kAccountFixedEnd[] = "Y☆2☆ABCDE☆ABCDE☆Y☆Y☆";

// For example, administrator "root" and organisation "Lab" give
// "root☆Lab☆管理员☆F☆--☆N☆Y☆2☆ABCDE☆ABCDE☆Y☆Y☆".
std::string accountRecord(const RunSettings& settings) {
  return settings.trimmed(SettingBox::AdministratorName) + kStar +
         settings.trimmed(SettingBox::Organisation) + kAccountFixedStart + kAccountFixedEnd;
}

}  // namespace

StageOutcome writeAccountFile(RunContext& run) {
  // kAccountFile starts with a backslash, so plain concatenation joins it to the folder.
  const std::string file = run.targetFolder() + kAccountFile;
  run.steps.run(kStage, "删除旧的 UserInfo.txt", [&] {
    if (!run.services.files.matchFiles(file).empty()) run.services.files.deleteFile(file);
  });
  // Replaced whole, so that a file the existence test could not see is never extended.
  run.steps.run(kStage, "写入 UserInfo.txt", [&] {
    run.services.files.writeTextLines(
        file, {accountRecord(run.settings), run.settings.trimmed(SettingBox::Organisation)},
        WriteMode::ReplaceOwnerOnly);
    // The log names the file below InstallPath, where the user will find it, not below the folder
    // actually written.
    run.services.log.info("account file written: " + run.InstallPath + kAccountFile);
  });
  return StageOutcome::goOn();
}

}  // namespace norvel
