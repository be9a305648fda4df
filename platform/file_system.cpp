#include "platform/file_system.h"

#include <cerrno>

#include "platform/failure.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

// A file a folder's listing counts as one of its files: ordinary and not hidden.
bool isListedFile(const FolderEntry& entry) {
  return entry.type == fs::file_type::regular && !isHidden(entry.name);
}

// The folder a pattern searches and, for a pattern naming one file, that file's name.
struct SearchPattern {
  std::string folder;
  std::string fileName;  // empty: every file
};

SearchPattern parsePattern(const std::string& pattern) {
  size_t cut = pattern.find_last_of("\\/");
  std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut);
  std::string name = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  if (folder.empty() && cut != std::string::npos) folder = pattern.substr(0, 1);
  if (name == "*.*" || name == "*") name.clear();
  return {folder, name};
}

// The folder a Windows-form or native path lies in: "c:\a" for "c:\a\b", "/" for "/a"; empty for
// a path without one.
std::string parentOf(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return "";
  return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

}  // namespace

std::vector<fs::path> FileSystem::driveTops() const {
  std::vector<fs::path> tops;
  for (const auto& drive : drives_.drives()) {
    try {
      tops.push_back(drives_.driveRoot(drive));
    } catch (const Failure&) {
      // A dangling drive entry has no top to speak of.
    }
  }
  return tops;
}

void FileSystem::makeDriveLayout() {
  drives_.ensureLayout();
}

bool FileSystem::fileExists(const std::string& path) {
  return examine(path).type == fs::file_type::regular;
}

std::string FileSystem::linkTarget(const std::string& path) {
  EntryStatus status = examine(path);
  if (status.type != fs::file_type::symlink) {
    const int error = status.type == fs::file_type::not_found ? ENOENT : EINVAL;
    throw PathFailure(windowsForm(nativePath(path).string()), error);
  }
  return std::move(status.linkTarget);
}

std::vector<std::string> FileSystem::matchFiles(const std::string& pattern) {
  SearchPattern search = parsePattern(pattern);
  std::vector<std::string> names;
  if (!search.fileName.empty()) {
    if (!isHidden(search.fileName) && fileExists(pattern)) names.push_back(search.fileName);
    return names;
  }
  for (auto& entry : readFolder(search.folder)) {
    if (isListedFile(entry)) names.push_back(std::move(entry.name));
  }
  return names;
}

FolderContents FileSystem::folderContents(const std::string& path) {
  FolderContents contents;
  for (auto& entry : readFolder(path)) {
    if (entry.type == fs::file_type::directory) {
      contents.below.folders.push_back(joinWindowsPath(path, entry.name));
    } else if (entry.type == fs::file_type::symlink) {
      contents.below.links.push_back(joinWindowsPath(path, entry.name));
    } else if (isListedFile(entry)) {
      contents.fileBytes.push_back(entry.bytes);
      contents.files.push_back(std::move(entry.name));
    } else if (entry.type == fs::file_type::unknown && !isHidden(entry.name)) {
      contents.special.push_back(joinWindowsPath(path, entry.name));
    }
  }
  return contents;
}

// The missing folders are made from the top down, each in the one made before it: below a held
// folder each is reached without a link (see makeFolder).
void FileSystem::makeFolders(const std::string& path) {
  std::vector<std::string> folders{path};
  for (std::string folder = parentOf(path); !folder.empty() && folder != folders.back() &&
                                            examine(folder).type == fs::file_type::not_found;
       folder = parentOf(folder)) {
    folders.push_back(folder);
  }
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    makeFolder(*folder, IfPresent::KeepFolder);
  }
}

void FileSystem::copyFile(const std::string& from, const std::string& to,
                          const BetweenChunks& betweenChunks) {
  CopyFolders once;
  copyFileKeeping(from, to, betweenChunks, once);
}

std::vector<std::string> FileSystem::readTextLines(const std::string& path) {
  return norvel::readTextLines(nativePath(path));
}

void FileSystem::writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                                WriteMode mode) {
  writeFile(path, encodeTextLines(lines), mode);
}

fs::path nativePathOrNothing(const FileSystem& files, const std::string& path) {
  try {
    return files.nativePath(path);
  } catch (const Failure&) {
    return {};
  }
}

}  // namespace norvel
