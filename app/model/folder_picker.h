#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/drive_map.h"

namespace norvel {

// One line of the folder list.
struct FolderLine {
  std::string name;              // "c:\" for the drive's top, else the folder's own name
  std::filesystem::path folder;  // native
  int indent = 0;                // 0 for the drive's top, one more per level below it
  bool open = false;             // on the chain from the drive's top down to the current folder
};

// The drive list and the folder list: the chosen drive, its current folder, and the lines the
// folder list shows: the chain of folders from the drive's top down to the current folder, then
// the current folder's subfolders. Every drive keeps the folder last open on it. A copy reads on
// the same drive map.
class FolderPicker {
 public:
  explicit FolderPicker(const DriveMap& drives) : drives_(&drives) {}

  // Starts on the drive that holds the native folder, in that folder; else on the first drive's
  // top. Never throws: without a readable drive the lists stay empty.
  void start(const std::filesystem::path& nativeFolder);

  const std::string& drive() const { return drive_; }
  const std::filesystem::path& currentFolder() const { return current_; }
  // The current folder in Windows form: "c:\" for the drive's top, "c:\Soft" below it.
  std::string currentPath() const;
  const std::vector<FolderLine>& lines() const { return lines_; }

  // Moves to the drive's last open folder, or its top. Throws Failure, changing nothing, when the
  // drive cannot be read.
  void changeDrive(const std::string& drive);
  // Makes a folder of the current drive the current folder. Throws Failure, changing nothing,
  // when it cannot be read.
  void open(const std::filesystem::path& folder);

 private:
  std::vector<FolderLine> listLines(const std::string& drive,
                                    const std::filesystem::path& folder) const;
  void moveTo(const std::string& drive, const std::filesystem::path& folder);

  const DriveMap* drives_;
  std::string drive_;
  std::filesystem::path current_;
  std::vector<FolderLine> lines_;
  std::map<std::string, std::filesystem::path> lastFolder_;
};

}  // namespace norvel
