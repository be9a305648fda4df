#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "platform/file_descriptor.h"
#include "platform/text_file.h"

namespace norvel {

// The folders directly inside a folder: real folders by their full Windows-form path, in name
// order, and the symbolic links to folders that were passed over (never followed).
struct SubFolderList {
  std::vector<std::string> folders;
  std::vector<std::string> skippedLinks;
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
  // True when a folder of that path exists (a link to a folder does not count).
  virtual bool folderExists(const std::string& path) = 0;
  // True when the folder holds nothing at all, hidden entries included.
  virtual bool folderIsEmpty(const std::string& path) = 0;
  // The folders directly inside; links to folders are reported, not followed.
  virtual SubFolderList subFolders(const std::string& path) = 0;
  // The bare names of the ordinary files directly inside a folder, in name order: no folders, no
  // hidden files (names beginning with "."), no devices, sockets, pipes or links. The pattern is
  // the folder followed by "\*.*" (every file) or a full file path (that one file).
  virtual std::vector<std::string> matchFiles(const std::string& pattern) = 0;
  // The sizes in bytes of the named files directly inside a folder, in the order given, for
  // showing how far a copy has got: 0 for a file that cannot be examined (or a folder that
  // cannot be opened); never throws.
  virtual std::vector<std::uint64_t> fileSizes(const std::string& folder,
                                               const std::vector<std::string>& names) = 0;
  // True when an ordinary file of that path exists, hidden or not (a link does not count).
  virtual bool fileExists(const std::string& path) = 0;
  // Creates the folder and every missing parent; like mkdir -p.
  virtual void makeFolders(const std::string& path) = 0;
  // Removes everything inside the folder, recursively, without following symbolic links (a
  // link is removed, never its target); the folder itself stays. Hidden entries are removed last.
  virtual void removeFolderContents(const std::string& path) = 0;
  // Copies one file, replacing the destination whole and keeping the permission bits with the
  // owner's write bit added. A large file goes in chunks of about a megabyte, with betweenChunks
  // called between them.
  virtual void copyFile(const std::string& from, const std::string& to,
                        const BetweenChunks& betweenChunks = {}) = 0;
  // Deletes one file.
  virtual void deleteFile(const std::string& path) = 0;
  // Reads and writes text files in code page 936 (see text_file.h).
  virtual std::vector<std::string> readTextLines(const std::string& path) = 0;
  virtual void writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                              WriteMode mode) = 0;
};

// The native path a Windows-form path stands for, or an empty path when it stands for none (a
// drive that is not there, a path that is not whole).
std::filesystem::path nativePathOrNothing(const FileSystem& files, const std::string& path);

// The real file system of this machine.
class LinuxFileSystem : public FileSystem {
 public:
  explicit LinuxFileSystem(const DriveMap& drives) : drives_(drives) {}

  std::filesystem::path nativePath(const std::string& path) const override;
  std::vector<std::filesystem::path> driveTops() const override;
  bool folderExists(const std::string& path) override;
  bool folderIsEmpty(const std::string& path) override;
  SubFolderList subFolders(const std::string& path) override;
  std::vector<std::string> matchFiles(const std::string& pattern) override;
  std::vector<std::uint64_t> fileSizes(const std::string& folder,
                                       const std::vector<std::string>& names) override;
  bool fileExists(const std::string& path) override;
  void makeFolders(const std::string& path) override;
  void removeFolderContents(const std::string& path) override;
  void copyFile(const std::string& from, const std::string& to,
                const BetweenChunks& betweenChunks = {}) override;
  void deleteFile(const std::string& path) override;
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
  const OpenFolder* openFolder(OpenFolder& kept, const std::string& path) const;
  bool copyThroughFolders(const std::string& from, const std::string& to,
                          const BetweenChunks& betweenChunks);
  // Any other change may move or remove a kept folder: it is opened again for the next copy.
  void forgetOpenFolders();

  const DriveMap& drives_;
  OpenFolder copySource_;
  OpenFolder copyDestination_;
};

}  // namespace norvel
