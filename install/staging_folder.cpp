/*
 * Manages the staging folder beside the install folder, whose name besideInstallFolder builds.
 * After putInstallationInPlace exchanges it with the install folder, the same name holds the old
 * installation until discardStagingFolder removes it. run.stagingFolder is the shared state, and
 * an empty value means nothing is left to remove. finishInstallFolder ends a successful run by
 * deleting the unfinished-run mark.
 */
#include "install/staging_folder.h"

#include "install/install_folder.h"
#include "platform/drive_map.h"

namespace norvel {
namespace {

constexpr const char kFolderEmptied[] = "程序已删除该文件夹下所有文件。";

}  // namespace

// Splits at the last "\" or "/", or after a bare drive letter. For example, "D:\apps\norvel" with
// kAsideSuffix gives "D:\apps\.norvel.norvel-setup-old". "D:" alone, or a path ending in a
// separator, gives false because there is no name.
bool besideInstallFolder(const std::string& installPath, const char* suffix, std::string& beside) {
  const size_t cut = installPath.find_last_of("\\/");
  std::string parent, name;
  if (cut != std::string::npos) {
    parent = installPath.substr(0, cut);
    name = installPath.substr(cut + 1);
  } else if (installPath.size() > 2 && installPath[1] == ':') {
    parent = installPath.substr(0, 2);
    name = installPath.substr(2);
  }
  if (parent.empty() || name.empty() || name == "." || name == "..") return false;
  beside = parent + "\\." + name + suffix;
  return true;
}

std::string incompleteMarkPath(const std::string& folder) {
  return joinWindowsPath(folder, kIncompleteMark);
}

void discardStagingFolder(RunContext& run) {
  if (run.stagingFolder.empty()) return;
  run.steps.run(kInstallFolderStage, "删除 " + run.stagingFolder,
                [&] { run.services.files.removeFolder(run.stagingFolder); });
  // The name is cleared even when removal failed, so a later call does not try again.
  run.stagingFolder.clear();
}

StageOutcome putInstallationInPlace(RunContext& run) {
  // An installation that could not be laid out whole never takes the place of what was there.
  if (run.replacesFolder && !run.steps.failures().empty()) {
    discardStagingFolder(run);
    return StageOutcome::stop(RunResult::RolledBack);
  }
  FileSystem& files = run.services.files;
  std::string aside;
  besideInstallFolder(run.InstallPath, kAsideSuffix, aside);
  bool replaced = false;
  if (!run.steps.run(kInstallFolderStage, "替换 " + run.InstallPath, [&] {
        replaced = files.swapIntoPlace(run.stagingFolder, run.InstallPath, aside,
                                       [&] { run.services.events.keepAnswering(); });
      })) {
    discardStagingFolder(run);
    return StageOutcome::stop(RunResult::RolledBack);
  }
  // When nothing was replaced, the staging folder itself became the install folder, so its name is
  // cleared and a later discardStagingFolder does nothing.
  run.stagedInstallation.clear();
  if (!replaced) run.stagingFolder.clear();
  // Said only once it is true: a run that fails before the exchange keeps the old files, and says
  // that instead.
  if (replaced && run.replacesFolder) {
    run.messages.show(kFolderEmptied, MessageButtons::OkOnly, kCaptionNotice);
  }
  // This is a step of its own after the exchange, and its failure is recorded without stopping the
  // run.
  run.steps.run(kInstallFolderStage, "打开 " + run.InstallPath,
                [&] { files.holdFolder(run.InstallPath); });
  return StageOutcome::goOn();
}

void removeReplacedInstallation(RunContext& run) {
  if (run.writesToStaging()) return;
  discardStagingFolder(run);
}

void finishInstallFolder(RunContext& run) {
  std::string mark = incompleteMarkPath(run.InstallPath);
  run.steps.run(kInstallFolderStage, "删除 " + mark, [&] {
    if (run.services.files.fileExists(mark)) run.services.files.deleteFile(mark);
    // Set only after the deletion returns, so the flag stays true if the deletion throws.
    run.incompleteMarkStands = false;
  });
}

}  // namespace norvel
