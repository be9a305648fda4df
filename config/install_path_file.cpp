#include "config/install_path_file.h"

#include "platform/drive_map.h"

namespace norvel {
namespace {

constexpr char kStage[] = "安装路径文件";

}  // namespace

StageOutcome writeInstallPathFile(RunContext& run) {
  const std::string file = joinWindowsPath(run.InstallPath, kInstallPathFileName);
  run.steps.run(kStage, "删除旧的 setupath.txt", [&] {
    if (!run.services.files.matchFiles(file).empty()) run.services.files.deleteFile(file);
  });
  run.steps.run(kStage, "写入 setupath.txt", [&] {
    run.services.files.writeTextLines(file, {run.InstallPath}, run.newFileMode());
    run.services.log.info("install path file written: " + file);
  });
  run.form.setStatusText(file);
  return StageOutcome::goOn();
}

}  // namespace norvel
