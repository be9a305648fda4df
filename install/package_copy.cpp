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
    std::string destination = run.targetFolder() + "\\" + folder.relativePath;
    run.steps.run(kStage, "创建 " + run.InstallPath + "\\" + folder.relativePath,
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
    std::string source = run.PackageRoot + "\\" + name;
    copyOne(run, pauses, source, run.targetFolder() + "\\" + name);
    advance(run, source);
  }
  for (const auto& folder : run.listing.folders) {
    for (const auto& name : folder.files) {
      std::string source = folder.sourcePath + "\\" + name;
      copyOne(run, pauses, source, run.targetFolder() + "\\" + folder.relativePath + "\\" + name);
      run.processPendingEvents();
      pauses.mark();
      advance(run, source);
    }
  }
  for (const auto& link : run.listing.links) {
    run.steps.run(kStage, "复制 " + link.sourcePath, [&] {
      run.services.files.makeLink(link.target, run.targetFolder() + "\\" + link.relativePath);
    });
  }
  return StageOutcome::goOn();
}

}  // namespace norvel
