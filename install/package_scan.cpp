#include "install/package_scan.h"

#include <cctype>
#include <map>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/system_folders.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kStage[] = "扫描安装包";
constexpr const char kLinkLeavesPackage[] = "符号链接指向安装包以外：";
constexpr const char kSpecialEntry[] = "不是普通文件（管道、套接字或设备），不能复制";
constexpr const char kSameNameStart[] = "与 ";
constexpr const char kSameNameEnd[] = " 只有字母大小写不同，安装后的程序无法区分两者，只复制前者";

std::string lastName(const std::string& path) {
  size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Lower case of the ASCII letters: the installed programs find files without regard to it.
std::string foldedCase(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Names the package holds that the copy cannot carry over whole, each as a failed step: a pipe, a
// socket or a device (nothing to copy), or a name that differs from an earlier one of the folder
// only in letter case (in the installation both would be one file). Those names leave the listing.
void reportUncopiable(RunContext& run, const std::string& folder, FolderContents& contents) {
  for (const std::string& entry : contents.special)
    run.steps.record(kStage, "复制 " + entry, kSpecialEntry);
  std::map<std::string, std::string> seen;
  auto keepFirst = [&](std::vector<std::string>& names, bool fullPaths,
                       std::vector<std::uint64_t>* sizes) {
    for (size_t i = 0; i < names.size();) {
      const std::string name = fullPaths ? lastName(names[i]) : names[i];
      auto [earlier, added] = seen.emplace(foldedCase(name), name);
      if (added) {
        ++i;
        continue;
      }
      run.steps.record(kStage, "复制 " + joinWindowsPath(folder, name),
                       kSameNameStart + joinWindowsPath(folder, earlier->second) + kSameNameEnd);
      names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
      if (sizes != nullptr && i < sizes->size())
        sizes->erase(sizes->begin() + static_cast<std::ptrdiff_t>(i));
    }
  };
  keepFirst(contents.below.folders, true, nullptr);
  keepFirst(contents.files, false, &contents.fileBytes);
  keepFirst(contents.below.links, true, nullptr);
}

// Reads one folder: its ordinary files with their sizes count towards the copy, its subfolders
// and links come back. A folder that cannot be read is a failed step and counts as empty.
FolderContents readFolder(RunContext& run, const std::string& folder) {
  FolderContents contents;
  run.steps.run(kStage, "列出 " + folder,
                [&] { contents = run.services.files.folderContents(folder); });
  reportUncopiable(run, folder, contents);
  run.FileTotal += static_cast<std::int64_t>(contents.files.size());
  for (std::uint64_t size : contents.fileBytes) run.listing.totalBytes += size;
  return contents;
}

// A link that points inside the package goes into the listing, to be made again in the
// installation; any other would leave the installation without what it stands for, and is a
// failed step that names it.
void addLink(RunContext& run, const std::string& link, const std::string& relativePath) {
  std::string target;
  run.steps.run(kStage, "复制 " + link, [&] {
    target = run.services.files.linkTarget(link);
    const fs::path root = resolvedPath(run.services.files.nativePath(run.PackageRoot));
    const fs::path folder = run.services.files.nativePath(link).parent_path();
    const fs::path reached = resolvedPath(folder / target);
    if (fs::path(target).is_absolute() || !(reached == root || isInside(reached, root)))
      throw Failure(kLinkLeavesPackage + target);
    run.listing.links.push_back({link, relativePath, target});
  });
}

// Adds the folders below one folder, each before its own subfolders.
void scanBelow(RunContext& run, const SubFolderList& below, const std::string& relativePath) {
  for (const auto& link : below.links) {
    addLink(run, link,
            relativePath.empty() ? lastName(link) : joinWindowsPath(relativePath, lastName(link)));
  }
  for (const auto& folder : below.folders) {
    std::string relative =
        relativePath.empty() ? lastName(folder) : joinWindowsPath(relativePath, lastName(folder));
    FolderContents contents = readFolder(run, folder);
    PackageFolder& listed = run.listing.folders.emplace_back();
    listed.sourcePath = folder;
    listed.relativePath = relative;
    listed.files = std::move(contents.files);
    listed.fileBytes = std::move(contents.fileBytes);
    scanBelow(run, contents.below, relative);
  }
}

}  // namespace

StageOutcome ScanPackage(RunContext& run) {
  FolderContents root = readFolder(run, run.PackageRoot);
  run.listing.rootFiles = std::move(root.files);
  run.listing.rootFileBytes = std::move(root.fileBytes);
  scanBelow(run, root.below, "");
  run.services.log.info("package files: " + std::to_string(run.FileTotal));
  return StageOutcome::goOn();
}

}  // namespace norvel
