#include "install/stages.h"

namespace norvel {
namespace {

constexpr const char kStage[] = "复制文件";

void copyOne(RunContext& run, const std::string& source, const std::string& destination) {
  run.steps.run(kStage, "复制 " + source,
                [&] { run.services.files.copyFile(source, destination); });
}

void advance(RunContext& run, const std::string& source) {
  run.form.setProgressValue(run.form.progressValue() + 1);
  run.form.setStatusText(source);
}

}  // namespace

StageOutcome CopyPackage(RunContext& run) {
  for (const auto& folder : run.listing.folders) {
    std::string destination = run.InstallPath + "\\" + folder.relativePath;
    run.steps.run(kStage, "创建 " + destination,
                  [&] { run.services.files.makeFolders(destination); });
  }

  run.form.setProgressMaximum(static_cast<double>(run.window.FileTotal + 1));
  run.form.setProgressMinimum(1);
  run.form.setProgressValue(1);

  // The root files go without a pause for window events; each file below them gets one.
  for (const auto& name : run.listing.rootFiles) {
    std::string source = run.PackageRoot + "\\" + name;
    copyOne(run, source, run.InstallPath + "\\" + name);
    advance(run, source);
  }
  for (const auto& folder : run.listing.folders) {
    for (const auto& name : folder.files) {
      std::string source = folder.sourcePath + "\\" + name;
      copyOne(run, source, run.InstallPath + "\\" + folder.relativePath + "\\" + name);
      run.processPendingEvents();
      advance(run, source);
    }
  }
  return StageOutcome::goOn();
}

}  // namespace norvel
