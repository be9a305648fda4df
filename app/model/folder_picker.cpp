/*
 * Keeps the drive and folder lists of the window. `start` finds the drive holding a native folder,
 * and `changeDrive` and `open` move within the drives. All three go through `moveTo`, which builds
 * the new lines before touching any state, so a `Failure` leaves the picker as it was. Each
 * successful move also records the folder as that drive's last one, for the next `changeDrive`.
 */
#include "app/model/folder_picker.h"

#include <algorithm>
#include <system_error>

#include "platform/failure.h"
#include "platform/text_encoding.h"

namespace norvel {

namespace {

bool isBelowOrAt(const std::filesystem::path& folder, const std::filesystem::path& top) {
  const std::filesystem::path relative = folder.lexically_relative(top);
  // `lexically_relative` gives "." when the two are equal, and an empty path when they cannot be
  // related. A leading ".." means the folder lies outside: "/p/drive_c/Soft" against top
  // "/p/drive_c" gives "Soft", but against "/p/drive_d" it gives "../drive_c/Soft".
  return !relative.empty() && *relative.begin() != "..";
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Bytes are compared unsigned, so non-ASCII bytes sort after every ASCII letter.
    return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
  });
}

// The real, visible folders directly inside: links and names beginning with "." are left out,
// as the file operations of the run leave them.
std::vector<std::string> subFolderNames(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) throw Failure(systemErrorText(error));
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) continue;
    // `symlink_status` does not follow links, so a link to a folder is not a directory here and is
    // left out.
    if (entry.symlink_status(error).type() == std::filesystem::file_type::directory) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end(), lessIgnoringCase);
  return names;
}

}  // namespace

void FolderPicker::start(const std::filesystem::path& nativeFolder) {
  std::error_code error;
  // Resolving links first lets the folder be compared with the drive roots; if that fails, the
  // lexical form is used instead.
  std::filesystem::path folder = std::filesystem::weakly_canonical(nativeFolder, error);
  if (error) folder = nativeFolder.lexically_normal();
  std::string bestDrive;
  std::filesystem::path bestTop;
  for (const std::string& drive : drives_->drives()) {
    try {
      const std::filesystem::path top = drives_->driveRoot(drive);
      // The longest matching root wins: with roots "/" and "/p/drive_c", the folder
      // "/p/drive_c/Soft" goes to the second.
      if (isBelowOrAt(folder, top) &&
          (bestDrive.empty() || top.native().size() > bestTop.native().size())) {
        bestDrive = drive;
        bestTop = top;
      }
    } catch (const Failure&) {
    }
  }
  try {
    // If moving there fails, the loop below tries each drive's top in turn and stops at the first
    // that can be read.
    if (!bestDrive.empty()) return moveTo(bestDrive, folder);
  } catch (const Failure&) {
  }
  for (const std::string& drive : drives_->drives()) {
    try {
      return changeDrive(drive);
    } catch (const Failure&) {
    }
  }
}

std::string FolderPicker::currentPath() const {
  // Empty until a move has succeeded.
  if (drive_.empty()) return "";
  return drives_->toWindows(drive_, current_);
}

void FolderPicker::changeDrive(const std::string& drive) {
  const auto last = lastFolder_.find(drive);
  if (last != lastFolder_.end()) {
    try {
      // A remembered folder that cannot be read falls through to the drive's top; a failure there
      // propagates.
      return moveTo(drive, last->second);
    } catch (const Failure&) {
      // The folder has gone since; the drive's top stands in for it.
    }
  }
  moveTo(drive, drives_->driveRoot(drive));
}

void FolderPicker::open(const std::filesystem::path& folder) {
  moveTo(drive_, folder);
}

void FolderPicker::moveTo(const std::string& drive, const std::filesystem::path& folder) {
  // Listing comes first, so a throw leaves `drive_`, `current_`, `lines_` and `lastFolder_`
  // untouched.
  std::vector<FolderLine> lines = listLines(drive, folder);
  drive_ = drive;
  current_ = folder;
  lines_ = std::move(lines);
  lastFolder_[drive] = folder;
}

std::vector<FolderLine> FolderPicker::listLines(const std::string& drive,
                                                const std::filesystem::path& folder) const {
  const std::filesystem::path top = drives_->driveRoot(drive);
  if (!isBelowOrAt(folder, top)) throw Failure("不在驱动器 " + drive + " 上");
  // The top of a drive in a prefix not made yet (a run makes it) holds nothing so far.
  std::error_code error;
  // Only the drive's top itself may be missing; a missing folder below it still throws from
  // `subFolderNames`.
  const bool topNotMade = folder == top && std::filesystem::symlink_status(top, error).type() ==
                                               std::filesystem::file_type::not_found;
  const std::vector<std::string> subFolders =
      topNotMade ? std::vector<std::string>() : subFolderNames(folder);

  // Chain lines take their index as indent: for top/Soft/Bin the lines are the drive's top (0),
  // "Soft" (1), "Bin" (2), and the subfolders get 3.
  std::vector<FolderLine> lines{{drive + "\\", top, 0, true}};
  std::filesystem::path chain = top;
  const std::filesystem::path relative = folder.lexically_relative(top);
  // At the top the relative path is ".", which must not become a line of its own.
  if (relative != ".") {
    for (const auto& part : relative) {
      chain /= part;
      lines.push_back({part.string(), chain, static_cast<int>(lines.size()), true});
    }
  }
  const int indent = static_cast<int>(lines.size());
  for (const std::string& name : subFolders) lines.push_back({name, folder / name, indent, false});
  return lines;
}

}  // namespace norvel
