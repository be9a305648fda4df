#include "install/stages.h"
#include "platform/drive_map.h"
#include "run/pacer.h"

namespace norvel {
namespace {

constexpr const char kStage[] = "复制文件";

// Copies one file. A large file goes in chunks, and between them the window handles its events
// whenever the last pause is a human moment ago, so it keeps answering during the copy.
void copyOne(RunContext& run, Pacer& pauses, const std::string& source,
             const std::string& destination) {
  const BetweenChunks pauseWhenDue = [&] {
    if (!pauses.due()) return;
    run.processPendingEvents();
    pauses.mark();
  };
  run.steps.run(kStage, "复制 " + source,
                [&] { run.services.files.copyFile(source, destination, pauseWhenDue); });
}

void advance(RunContext& run, const std::string& source) {
  run.form.setProgressValue(run.form.progressValue() + 1);
  run.form.setStatusText(source);
}

}  // namespace

StageOutcome CopyPackage(RunContext& run) {
  for (const auto& folder : run.listing.folders) {
    std::string destination = joinWindowsPath(run.InstallPath, folder.relativePath);
    run.steps.run(kStage, "创建 " + destination,
                  [&] { run.services.files.makeFolders(destination); });
  }

  run.form.setProgressMaximum(static_cast<double>(run.window.FileTotal + 1));
  run.form.setProgressMinimum(1);
  run.form.setProgressValue(1);

  // The root files go without a pause for window events between them; each file below them gets
  // one after its copy. A large file also pauses inside its copy.
  Pacer pauses(kHumanPace);
  pauses.mark();
  for (const auto& name : run.listing.rootFiles) {
    std::string source = joinWindowsPath(run.PackageRoot, name);
    copyOne(run, pauses, source, joinWindowsPath(run.InstallPath, name));
    advance(run, source);
  }
  for (const auto& folder : run.listing.folders) {
    for (const auto& name : folder.files) {
      std::string source = joinWindowsPath(folder.sourcePath, name);
      copyOne(run, pauses, source,
              joinWindowsPath(joinWindowsPath(run.InstallPath, folder.relativePath), name));
      run.processPendingEvents();
      pauses.mark();
      advance(run, source);
    }
  }
  return StageOutcome::goOn();
}

}  // namespace norvel
