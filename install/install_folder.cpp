/*
 * Reads the install folder from its setting box into the run, refusing an empty box, and builds
 * the message that refuses a folder for a reason.
 */
#include "install/install_folder.h"

#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr const char kNeedInstallFolder[] = "请确定安装文件夹.";
constexpr const char kRefusedStart[] = "不能安装到文件夹 ";
constexpr const char kRefusedEnd[] = "，请选择其他文件夹。";

}  // namespace

std::string folderRefusal(const std::string& path, const std::string& reason) {
  return kRefusedStart + path + "（" + reason + "）" + kRefusedEnd;
}

StageOutcome readInstallPath(RunContext& run) {
  std::string path = run.settings.trimmed(SettingBox::InstallFolder);
  if (path.empty()) {
    run.messages.show(kNeedInstallFolder, MessageButtons::OkOnly, kCaptionError);
    return StageOutcome::stop(RunResult::Refused);
  }
  if (path.back() == '\\') path.pop_back();
  run.InstallPath = path;
  run.services.log.info("install folder: " + run.InstallPath);
  return StageOutcome::goOn();
}

}  // namespace norvel
