#include "config/install_path_file.h"

#include "platform/drive_map.h"

namespace norvel {
namespace {

constexpr char kStage[] = "安装路径文件";

}  // namespace

// Written where the settings stages write, so that the installation put in place already holds
// it; it names the install folder itself.
StageOutcome writeInstallPathFile(RunContext& run) {
  const std::string file = joinWindowsPath(run.InstallPath, kInstallPathFileName);
  const std::string written = joinWindowsPath(run.targetFolder(), kInstallPathFileName);
  run.steps.run(kStage, "删除旧的 setupath.txt", [&] {
    if (!run.services.files.matchFiles(written).empty()) run.services.files.deleteFile(written);
  });
  run.steps.run(kStage, "写入 setupath.txt", [&] {
    run.services.files.writeTextLines(written, {run.InstallPath}, run.newFileMode());
    run.services.log.info("install path file written: " + file);
  });
  return StageOutcome::goOn();
}

StageOutcome showInstallPathFile(RunContext& run) {
  run.frontEnd.setStatusText(joinWindowsPath(run.InstallPath, kInstallPathFileName));
  return StageOutcome::goOn();
}

}  // namespace norvel
