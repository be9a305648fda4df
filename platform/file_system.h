#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/drive_map.h"
#include "platform/file_copy.h"
#include "platform/file_descriptor.h"
#include "platform/folder_listing.h"
#include "platform/folder_trust.h"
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

// What stands at a path, the entry itself (a link being a link).
struct EntryStatus {
  // not_found when nothing does.
  std::filesystem::file_type type = std::filesystem::file_type::not_found;
  // A folder, or a link that leads to one.
  bool leadsToFolder = false;
  // The entry (a link itself) belongs to the caller or to root.
  bool ownedByCallerOrRoot = false;
  // The text a link holds.
  std::string linkTarget;
};

// What makeFolder does when something stands at the path already.
enum class IfPresent {
  Fail,        // the folder must be new
  KeepFolder,  // a folder there is kept; anything else is "不是文件夹"
};

// What remove removes.
enum class Removal {
  File,            // one file (or link)
  Folder,          // a folder with everything inside it
  FolderContents,  // everything inside a folder, which stays
};

// Every file and folder operation of the program, on Windows-form paths resolved through the
// drive map. Each operation throws Failure with the system's reason when it cannot do its work.
// An implementation gives the few primitives (the virtual methods); every other operation is
// built on them, so that a test double overrides only the primitive it is about.
class FileSystem {
 public:
  explicit FileSystem(const DriveMap& drives) : drives_(drives) {}
  virtual ~FileSystem() = default;

  // The native path a Windows-form path stands for.
  virtual std::filesystem::path nativePath(const std::string& path) const = 0;
  // What stands at the path. A path that is not there (or has a file on the way) is not_found;
  // any other failure to look throws.
  virtual EntryStatus examine(const std::string& path) = 0;
  // The entries of a folder (a link to a folder may be read through) in name order, hidden ones
  // included, each ordinary file with its size. Throws Failure naming the folder.
  virtual std::vector<FolderEntry> readFolder(const std::string& path) = 0;
  // Bytes free for the caller on the file system of the path's nearest existing folder.
  virtual std::uintmax_t freeBytes(const std::string& path) = 0;
  // Makes one folder; its parent must exist. Below a held folder no link is followed on the way.
  virtual void makeFolder(const std::string& path, IfPresent ifPresent) = 0;
  // Holds the folder open, so that every later change below it is made through it: nothing below
  // it is reached through a link, and a folder swapped for a link by someone else is not
  // followed. A folder held before under the same path is let go.
  virtual void holdFolder(const std::string& path) = 0;
  // Removes a file, or a folder or its contents the way a careful rm -r does (see
  // removeContentsAt): a link is removed, never followed, and nothing on another file system is
  // touched. A folder to remove that is not there is no failure; a file to delete, or a folder
  // to empty, that is not there is.
  virtual void remove(const std::string& path, Removal what) = 0;
  // Puts the staged folder in the target's place in one step. A target folder that exists is
  // exchanged with it (renameat2 RENAME_EXCHANGE), or, where the file system cannot exchange,
  // moved aside to the aside path, the staged folder renamed, and the old one renamed to the
  // staged path: then a process ended between the renames leaves the old folder at aside. All
  // three lie in one folder. The staged folder is put on the disk before it moves, and the move
  // before this returns, so that a power cut at any moment leaves the old installation or the
  // new one whole. The flushes are waited for with keepAnswering called every few milliseconds.
  // Gives true when an old folder now stands at the staged path.
  virtual bool swapIntoPlace(const std::string& staged, const std::string& target,
                             const std::string& aside,
                             const std::function<void()>& keepAnswering) = 0;
  // Renames a folder within its folder; the new name must be free.
  virtual void renameFolder(const std::string& from, const std::string& to) = 0;
  // Copies one file as copyFile does, through the folders a FileCopy keeps open (opened or
  // replaced here when they are other folders).
  virtual void copyFileKeeping(const std::string& from, const std::string& to,
                               const BetweenChunks& betweenChunks, CopyFolders& kept) = 0;
  // Writes the bytes to a file as the mode says (see WriteMode): a file replaced goes through a
  // temporary file and a rename (replaceFileAt); no write follows a link at the file's name.
  virtual void writeFile(const std::string& path, const std::string& bytes, WriteMode mode) = 0;
  // Makes a symbolic link holding target at path; nothing may stand there yet.
  virtual void makeLink(const std::string& target, const std::string& path) = 0;
  // Lets the owner alone read and write the file (rw-------); a link there is not followed.
  virtual void makeOwnerOnly(const std::string& path) = 0;

  const DriveMap& drives() const { return drives_; }
  // The native folders the drives' tops stand for (a drive whose link leads nowhere is left out).
  std::vector<std::filesystem::path> driveTops() const;
  // Makes what the drive prefix lacks of its layout (drive_c and the drive entries), the prefix
  // itself included: done once a run goes ahead, so that a refused one makes no prefix.
  void makeDriveLayout();
  // True when a folder of that path exists (a link to a folder counts: the package may be reached
  // through one).
  bool folderExists(const std::string& path) { return examine(path).leadsToFolder; }
  // What stands at the path itself, a link being a link: not_found when nothing does.
  std::filesystem::file_type entryType(const std::string& path) { return examine(path).type; }
  // True when the entry at the path (a link itself) belongs to the caller or to root.
  bool ownedByCallerOrRoot(const std::string& path) { return examine(path).ownedByCallerOrRoot; }
  // True when an ordinary file of that path exists, hidden or not (a link does not count).
  bool fileExists(const std::string& path);
  // The text a symbolic link holds.
  std::string linkTarget(const std::string& path);
  // True when the folder holds nothing at all, hidden entries included.
  bool folderIsEmpty(const std::string& path) { return readFolder(path).empty(); }
  // The bare names of the ordinary files directly inside a folder, in name order: no folders, no
  // hidden files (names beginning with "."), no devices, sockets, pipes or links. The pattern is
  // the folder followed by "\*.*" (every file) or a full file path (that one file).
  std::vector<std::string> matchFiles(const std::string& pattern);
  // The folder's files with their sizes, its folders and its links (see FolderContents), from
  // one reading of it. Throws Failure naming the folder when it cannot be read.
  FolderContents folderContents(const std::string& path);
  // Creates the folder and every missing parent; like mkdir -p. Below a held folder no link is
  // followed on the way.
  void makeFolders(const std::string& path);
  // Creates one new folder, which must not exist yet; its parent must.
  void makeNewFolder(const std::string& path) { makeFolder(path, IfPresent::Fail); }
  // Removes everything inside the folder (see remove); the folder itself stays. Hidden entries
  // are removed last.
  void removeFolderContents(const std::string& path) { remove(path, Removal::FolderContents); }
  // Removes the folder with everything inside, by the same rules.
  void removeFolder(const std::string& path) { remove(path, Removal::Folder); }
  // Deletes one file.
  void deleteFile(const std::string& path) { remove(path, Removal::File); }
  // Copies one file, replacing the destination whole and keeping the permission bits with the
  // owner's write bit added. A large file goes in chunks of about a megabyte, with betweenChunks
  // called between them. A copy of many files goes through a FileCopy instead.
  void copyFile(const std::string& from, const std::string& to,
                const BetweenChunks& betweenChunks = {});
  // Reads and writes text files in code page 936 (see text_file.h) through writeFile.
  std::vector<std::string> readTextLines(const std::string& path);
  void writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                      WriteMode mode);

 private:
  const DriveMap& drives_;
};

// A copy of many files one after another, such as a package's into an installation. A package's
// files come folder by folder: the copy keeps the last source and destination folders open, and
// opening each file by its bare name through its folder spares the walk down the whole path,
// which is most of what copying a small file costs. The folders close when the copy object goes;
// while it lives, nothing but the copy may change them (the run makes every folder first).
class FileCopy {
 public:
  explicit FileCopy(FileSystem& files) : files_(files) {}
  void copyFile(const std::string& from, const std::string& to,
                const BetweenChunks& betweenChunks = {}) {
    files_.copyFileKeeping(from, to, betweenChunks, folders_);
  }

 private:
  FileSystem& files_;
  CopyFolders folders_;
};

// The native path a Windows-form path stands for, or an empty path when it stands for none (a
// drive that is not there, a path that is not whole).
std::filesystem::path nativePathOrNothing(const FileSystem& files, const std::string& path);

// The real file system of this machine.
class LinuxFileSystem : public FileSystem {
 public:
  explicit LinuxFileSystem(const DriveMap& drives) : FileSystem(drives) {}

  std::filesystem::path nativePath(const std::string& path) const override;
  EntryStatus examine(const std::string& path) override;
  std::vector<FolderEntry> readFolder(const std::string& path) override;
  std::uintmax_t freeBytes(const std::string& path) override;
  void makeFolder(const std::string& path, IfPresent ifPresent) override;
  void holdFolder(const std::string& path) override;
  void remove(const std::string& path, Removal what) override;
  bool swapIntoPlace(const std::string& staged, const std::string& target, const std::string& aside,
                     const std::function<void()>& keepAnswering) override;
  void renameFolder(const std::string& from, const std::string& to) override;
  void copyFileKeeping(const std::string& from, const std::string& to,
                       const BetweenChunks& betweenChunks, CopyFolders& kept) override;
  void writeFile(const std::string& path, const std::string& bytes, WriteMode mode) override;
  void makeLink(const std::string& target, const std::string& path) override;
  void makeOwnerOnly(const std::string& path) override;

 private:
  // A folder held open by holdFolder.
  struct HeldFolder {
    std::filesystem::path native;
    FileDescriptor descriptor;
  };
  // Opens a native folder for a change inside it: below a held folder through it, without a link
  // on the way; elsewhere by its path. Throws Failure naming the folder.
  FileDescriptor openForChange(const std::filesystem::path& folder) const;
  // Opens the native path's folder for a change and gives it with the path's last name.
  std::pair<FileDescriptor, std::string> openParentForChange(
      const std::filesystem::path& path) const;
  // The folder of a copy's source or destination, kept open in kept from the last copy when it
  // is the same one; nullptr when it cannot be opened.
  const CopyFolders::Open* openCopyFolder(CopyFolders::Open& kept, const std::string& path,
                                          bool forWriting) const;
  bool copyThroughFolders(const std::string& from, const std::string& to,
                          const BetweenChunks& betweenChunks, CopyFolders& kept);

  std::vector<HeldFolder> held_;
};

}  // namespace norvel
