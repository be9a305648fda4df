#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "platform/file_descriptor.h"
#include "platform/text_file.h"

namespace norvel {

// The folders directly inside a folder, by their full Windows-form path in name order, and the
// symbolic links directly inside it (to files, to folders or to nothing), never followed.
struct SubFolderList {
  std::vector<std::string> folders;
  std::vector<std::string> links;
};

// One folder as a package scan reads it: the files matchFiles would give for "<folder>\*.*",
// with their sizes in bytes (0 for one that cannot be examined), and the folders directly inside,
// hidden ones included, with the links apart (reported, never followed).
struct FolderContents {
  std::vector<std::string> files;
  std::vector<std::uint64_t> fileBytes;
  SubFolderList below;
  // The entries that are neither files, folders nor links (pipes, sockets, devices), by their
  // full Windows-form path: nothing copies them, and the scan says so.
  std::vector<std::string> special;
};

// Called between the chunks of a long copy, so that the caller can do other work meanwhile (the
// window answers its events there). It may throw to abandon the copy; the partial file is removed.
using BetweenChunks = std::function<void()>;

// How much a copy moves between two calls of BetweenChunks: callers that show how far a large
// file has got count the calls.
inline constexpr std::uint64_t kCopyChunkBytes = std::uint64_t{1} << 20;

// Every file and folder operation of the program, on Windows-form paths resolved through the
// drive map. Each operation throws Failure with the system's reason when it cannot do its work.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The native path a Windows-form path stands for.
  virtual std::filesystem::path nativePath(const std::string& path) const = 0;
  // The native folders the drives' tops stand for (a drive whose link leads nowhere is left out).
  virtual std::vector<std::filesystem::path> driveTops() const = 0;
  // Makes what the drive prefix lacks of its layout (drive_c and the drive entries), the prefix
  // itself included: done once a run goes ahead, so that a refused one makes no prefix.
  virtual void makeDriveLayout() = 0;
  // True when a folder of that path exists (a link to a folder counts: the package may be reached
  // through one).
  virtual bool folderExists(const std::string& path) = 0;
  // What stands at the path itself, a link being a link: not_found when nothing does.
  virtual std::filesystem::file_type entryType(const std::string& path) = 0;
  // True when the entry at the path (a link itself) belongs to the caller or to root.
  virtual bool ownedByCallerOrRoot(const std::string& path) = 0;
  // True when the folder holds nothing at all, hidden entries included.
  virtual bool folderIsEmpty(const std::string& path) = 0;
  // The bare names of the ordinary files directly inside a folder, in name order: no folders, no
  // hidden files (names beginning with "."), no devices, sockets, pipes or links. The pattern is
  // the folder followed by "\*.*" (every file) or a full file path (that one file).
  virtual std::vector<std::string> matchFiles(const std::string& pattern) = 0;
  // The folder's files with their sizes, its folders and its links (see FolderContents), from
  // one reading of it. Throws Failure naming the folder when it cannot be read.
  virtual FolderContents folderContents(const std::string& path) = 0;
  // True when an ordinary file of that path exists, hidden or not (a link does not count).
  virtual bool fileExists(const std::string& path) = 0;
  // Creates the folder and every missing parent; like mkdir -p. Below a held folder no link is
  // followed on the way.
  virtual void makeFolders(const std::string& path) = 0;
  // Creates one new folder, which must not exist yet; its parent must.
  virtual void makeNewFolder(const std::string& path) = 0;
  // Holds the folder open, so that every later change below it is made through it: nothing below
  // it is reached through a link, and a folder swapped for a link by someone else is not
  // followed. A folder held before under the same path is let go.
  virtual void holdFolder(const std::string& path) = 0;
  // Removes everything inside the folder the way a careful rm -r does (see removeContentsAt): a
  // link is removed, never followed, and nothing on another file system is touched; the folder
  // itself stays. Hidden entries are removed last.
  virtual void removeFolderContents(const std::string& path) = 0;
  // Removes the folder with everything inside, by the same rules. A folder that is not there is
  // no failure.
  virtual void removeFolder(const std::string& path) = 0;
  // Puts the staged folder in the target's place in one step. A target folder that exists is
  // exchanged with it (renameat2 RENAME_EXCHANGE), or, where the file system cannot exchange,
  // moved aside to the aside path, the staged folder renamed, and the old one renamed to the
  // staged path: then a process ended between the renames leaves the old folder at aside. All
  // three lie in one folder. The staged folder is put on the disk before it moves, and the move
  // before this returns, so that a power cut at any moment leaves the old installation or the
  // new one whole. Gives true when an old folder now stands at the staged path.
  virtual bool swapIntoPlace(const std::string& staged, const std::string& target,
                             const std::string& aside) = 0;
  // Renames a folder within its folder; the new name must be free.
  virtual void renameFolder(const std::string& from, const std::string& to) = 0;
  // Bytes free for the caller on the file system of the path's nearest existing folder.
  virtual std::uintmax_t freeBytes(const std::string& path) = 0;
  // Lets the owner alone read and write the file (rw-------); a link there is not followed.
  virtual void makeOwnerOnly(const std::string& path) = 0;
  // Copies one file, replacing the destination whole and keeping the permission bits with the
  // owner's write bit added. A large file goes in chunks of about a megabyte, with betweenChunks
  // called between them.
  virtual void copyFile(const std::string& from, const std::string& to,
                        const BetweenChunks& betweenChunks = {}) = 0;
  // Deletes one file.
  virtual void deleteFile(const std::string& path) = 0;
  // The text a symbolic link holds.
  virtual std::string linkTarget(const std::string& path) = 0;
  // Makes a symbolic link holding target at path; nothing may stand there yet.
  virtual void makeLink(const std::string& target, const std::string& path) = 0;
  // Reads and writes text files in code page 936 (see text_file.h). A file replaced goes through a
  // temporary file and a rename (replaceFileAt); no write follows a link at the file's name.
  virtual std::vector<std::string> readTextLines(const std::string& path) = 0;
  virtual void writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                              WriteMode mode) = 0;
};

// The native path a Windows-form path stands for, or an empty path when it stands for none (a
// drive that is not there, a path that is not whole).
std::filesystem::path nativePathOrNothing(const FileSystem& files, const std::string& path);

// The nearest folder on the way to path (path itself included when it is a folder, every link on
// the way resolved) that someone other than its owner may change: one that group or others may
// write without the sticky bit, or whose owner is neither the caller nor root. Such a folder lets
// another user swap what lies below it. Nothing when there is none.
std::optional<std::filesystem::path> folderOthersMayChange(const std::filesystem::path& path);
// The reason a folder that folderOthersMayChange found is refused: "文件夹 <folder>
// 可被其他用户修改" with the folder as given.
std::string othersMayChangeReason(const std::string& folder);

// The real file system of this machine.
class LinuxFileSystem : public FileSystem {
 public:
  explicit LinuxFileSystem(const DriveMap& drives) : drives_(drives) {}

  std::filesystem::path nativePath(const std::string& path) const override;
  std::vector<std::filesystem::path> driveTops() const override;
  void makeDriveLayout() override;
  bool folderExists(const std::string& path) override;
  bool folderIsEmpty(const std::string& path) override;
  std::vector<std::string> matchFiles(const std::string& pattern) override;
  FolderContents folderContents(const std::string& path) override;
  bool fileExists(const std::string& path) override;
  std::filesystem::file_type entryType(const std::string& path) override;
  bool ownedByCallerOrRoot(const std::string& path) override;
  void makeFolders(const std::string& path) override;
  void makeNewFolder(const std::string& path) override;
  void holdFolder(const std::string& path) override;
  void removeFolderContents(const std::string& path) override;
  void removeFolder(const std::string& path) override;
  bool swapIntoPlace(const std::string& staged, const std::string& target,
                     const std::string& aside) override;
  void renameFolder(const std::string& from, const std::string& to) override;
  std::uintmax_t freeBytes(const std::string& path) override;
  void makeOwnerOnly(const std::string& path) override;
  void copyFile(const std::string& from, const std::string& to,
                const BetweenChunks& betweenChunks = {}) override;
  void deleteFile(const std::string& path) override;
  std::string linkTarget(const std::string& path) override;
  void makeLink(const std::string& target, const std::string& path) override;
  std::vector<std::string> readTextLines(const std::string& path) override;
  void writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                      WriteMode mode) override;

 private:
  // A folder held open while copies into or out of it follow one another.
  struct OpenFolder {
    std::string path;  // as the caller wrote it
    std::filesystem::path native;
    FileDescriptor descriptor{-1};
  };
  // A folder held open by holdFolder.
  struct HeldFolder {
    std::filesystem::path native;
    FileDescriptor descriptor;
  };
  const OpenFolder* openFolder(OpenFolder& kept, const std::string& path, bool forWriting) const;
  // Opens a native folder for a change inside it: below a held folder through it, without a link
  // on the way; elsewhere by its path. Throws Failure naming the folder.
  FileDescriptor openForChange(const std::filesystem::path& folder) const;
  // Opens the native path's folder for a change and gives it with the path's last name.
  std::pair<FileDescriptor, std::string> openParentForChange(
      const std::filesystem::path& path) const;
  bool copyThroughFolders(const std::string& from, const std::string& to,
                          const BetweenChunks& betweenChunks);
  // Any other change may move or remove a kept folder: it is opened again for the next copy.
  void forgetOpenFolders();

  const DriveMap& drives_;
  OpenFolder copySource_;
  OpenFolder copyDestination_;
  std::vector<HeldFolder> held_;
};

}  // namespace norvel
