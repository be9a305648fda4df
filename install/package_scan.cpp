#include "install/stages.h"
#include "platform/drive_map.h"

namespace norvel {
namespace {

constexpr const char kStage[] = "扫描安装包";

std::string lastName(const std::string& path) {
  size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Lists one folder's ordinary files; a folder that cannot be read counts as empty.
std::vector<std::string> filesOf(RunContext& run, const std::string& folder) {
  std::vector<std::string> names;
  run.steps.run(kStage, "列出 " + folder,
                [&] { names = run.services.files.matchFiles(joinWindowsPath(folder, "*.*")); });
  run.window.FileTotal += static_cast<std::int64_t>(names.size());
  return names;
}

// Adds the folders below one folder, each before its own subfolders.
void scanBelow(RunContext& run, const std::string& sourcePath, const std::string& relativePath) {
  SubFolderList below;
  if (!run.steps.run(kStage, "列出 " + sourcePath,
                     [&] { below = run.services.files.subFolders(sourcePath); })) {
    return;
  }
  for (const auto& link : below.skippedLinks) {
    run.services.log.info("not followed: " + link + " is a symbolic link to a folder");
  }
  for (const auto& folder : below.folders) {
    std::string relative =
        relativePath.empty() ? lastName(folder) : joinWindowsPath(relativePath, lastName(folder));
    run.listing.folders.push_back({folder, relative, filesOf(run, folder)});
    scanBelow(run, folder, relative);
  }
}

}  // namespace

StageOutcome ScanPackage(RunContext& run) {
  run.listing.rootFiles = filesOf(run, run.PackageRoot);
  scanBelow(run, run.PackageRoot, "");
  run.services.log.info("package files: " + std::to_string(run.window.FileTotal));
  return StageOutcome::goOn();
}

}  // namespace norvel
