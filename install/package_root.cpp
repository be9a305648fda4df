/*
 * Sets the run's package folder inside the program folder, by the run's kind, and stops the run
 * with an error message when that folder is absent.
 */
#include "install/package_root.h"

#include "install/install_folder.h"
#include "install/startup.h"
#include "platform/drive_map.h"

namespace norvel {
namespace {

constexpr const char kPackageMissingStart[] = "安装包文件夹 ";
constexpr const char kPackageMissingEnd[] = " 不存在，无法安装。";

}  // namespace

StageOutcome findPackageRoot(RunContext& run) {
  const std::string folder = windowsForm(run.services.programFolder);
  // Both kind checks run in turn, so when both hold the server folder wins.
  if (run.isClient()) run.PackageRoot = joinWindowsPath(folder, kClientPackageFolder);
  if (run.isServer()) run.PackageRoot = joinWindowsPath(folder, kServerPackageFolder);
  bool present = false;
  // If this step itself fails, present stays false, so the run stops as PackageMissing too.
  run.steps.run(kInstallFolderStage, "检查安装包 " + run.PackageRoot,
                [&] { present = run.services.files.folderExists(run.PackageRoot); });
  if (!present) {
    run.messages.show(kPackageMissingStart + run.PackageRoot + kPackageMissingEnd,
                      MessageButtons::OkCritical, kCaptionError);
  }
  return present ? StageOutcome::goOn() : StageOutcome::stop(RunResult::PackageMissing);
}

}  // namespace norvel
