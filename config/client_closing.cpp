/*
 * Closing client stage: an OK-only notice names NorVelT.exe below InstallPath (the text after the
 * path starts with a backslash), then the file manager opens the install folder maximized and
 * focused.
 */
#include "config/client_closing.h"

namespace norvel {

namespace {
constexpr char kStage[] = "客户机安装结束";
constexpr char kClosingBeforePath[] = "安装结束,请启动软件(双击文件 ";
constexpr char kClosingAfterPath[] =
    "\\NorVelT.exe )并注册，在通过管理员审核后，软件即可正常使用。";
}  // namespace

StageOutcome finishClientInstallation(RunContext& run) {
  run.steps.run(kStage, "显示结束提示", [&] {
    run.messages.show(kClosingBeforePath + run.InstallPath + kClosingAfterPath,
                      MessageButtons::OkOnly, kCaptionNotice);
  });
  run.startCommand(kStage, fileManagerCommand(run.InstallPath), WindowStyle::MaximizedFocus);
  return StageOutcome::goOn();
}

}  // namespace norvel
