#include "install/stages.h"
#include "platform/drive_map.h"

namespace norvel {
namespace {

constexpr const char kStage[] = "扫描安装包";

std::string lastName(const std::string& path) {
  size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Lists one folder's ordinary files with their sizes; a folder that cannot be read counts as
// empty.
void listFiles(RunContext& run, const std::string& folder, std::vector<std::string>& names,
               std::vector<std::uint64_t>& sizes) {
  run.steps.run(kStage, "列出 " + folder,
                [&] { names = run.services.files.matchFiles(joinWindowsPath(folder, "*.*")); });
  run.window.FileTotal += static_cast<std::int64_t>(names.size());
  sizes = run.services.files.fileSizes(folder, names);
  for (std::uint64_t size : sizes) run.listing.totalBytes += size;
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
    PackageFolder& listed = run.listing.folders.emplace_back();
    listed.sourcePath = folder;
    listed.relativePath = relative;
    listFiles(run, folder, listed.files, listed.fileBytes);
    scanBelow(run, folder, relative);
  }
}

}  // namespace

StageOutcome ScanPackage(RunContext& run) {
  listFiles(run, run.PackageRoot, run.listing.rootFiles, run.listing.rootFileBytes);
  scanBelow(run, run.PackageRoot, "");
  run.services.log.info("package files: " + std::to_string(run.window.FileTotal));
  return StageOutcome::goOn();
}

}  // namespace norvel
