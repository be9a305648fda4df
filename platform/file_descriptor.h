#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace norvel {

// An open file descriptor, closed when the object goes, however the scope ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so that a late write error (reported by close) is not lost; gives close's result.
  // The descriptor is released even when close reports an error.
  int close();

 private:
  int fd_;
};

// Writes all the bytes, going on after interruptions. Gives 0, or the errno of the write that
// failed.
int writeAll(int fd, const char* data, std::size_t size);

// Reads everything from the descriptor to its end and adds it to bytes, going on after
// interruptions. Gives 0, or the errno of the read that failed.
int readAll(int fd, std::string& bytes);

// One entry of a folder: its name and its own type (a link is a link, never what it points to).
struct FolderEntry {
  std::string name;
  std::filesystem::file_type type;
};

// The one folder reader: the entries of the folder open as folderFd, "." and ".." left out, in
// name order. The types come from the listing itself where the file system gives them (no stat
// per entry), else from fstatat without following a link. Gives 0, or the errno of the failure.
int listFolder(int folderFd, std::vector<FolderEntry>& entries);

// The same for a folder named by its path. Throws Failure naming the folder.
std::vector<FolderEntry> listFolder(const std::filesystem::path& folder);

// Opens the entry name of the open folder at as a folder, never following a link there (a link
// gives ELOOP or ENOTDIR in errno and an invalid descriptor).
FileDescriptor openFolderAt(int at, const char* name);

// Opens the folder at relative (parts separated by "/", "" for top itself) below the open folder
// top: no link anywhere on the way, never above top, never onto another file system. An invalid
// descriptor with errno set when it cannot.
FileDescriptor openFolderBeneath(int top, const std::string& relative);

// Removes everything inside the open folder the way a careful rm -r does: each folder is held
// open while its entries go, a link is removed and never followed, and a mount point (another
// file system, or a bind mount of a folder of the same one) is left alone and reported. Hidden
// entries of the top folder go last. shown is the folder's path as a person reads it. Throws
// Failure naming the entry that could not be removed.
void removeContentsAt(int folderFd, const std::filesystem::path& shown);

// Removes the entry name of the open folder parentFd, a folder with everything inside it, by the
// same rules. A name that is not there is no failure.
void removeEntryAt(int parentFd, const std::string& name, const std::filesystem::path& shown);

// The mode of every folder the program makes, before the umask: only its owner may change it.
// Under a umask such as 002 or 000 a folder the program made could otherwise be changed by others,
// and the program's own checks would refuse it.
inline constexpr mode_t kNewFolderMode = 0755;

// Makes the folder and every missing folder on the way to it, each with kNewFolderMode, as
// mkdir -p does. True when the folder itself was made; error set (and false) when a folder cannot
// be made or what stands at the path is no folder.
bool makeFolderPath(const std::filesystem::path& folder, std::error_code& error);

// Who may read a file the program writes.
enum class FileAccess {
  // As the caller's umask allows; a file that is replaced keeps its permission bits.
  FollowUmask,
  // The owner alone (rw-------), whatever the umask and the old file: for files that hold
  // secrets or personal data.
  OwnerOnly,
};

// Replaces the entry name of the open folder folderFd with a file holding bytes, so that a reader
// sees the old file or the new one, never half of one: the bytes go to a new hidden temporary
// file beside it (created with O_EXCL and O_NOFOLLOW), are flushed to disk, the temporary file is
// renamed over the name and the folder is flushed, so that the new file outlives a power cut. A
// link standing at the name is replaced, never written through. A file that already holds exactly
// these bytes (and, for OwnerOnly, the owner's bits alone) is left as it is. Temporary files that
// an earlier replacement of the same name left behind are removed. Throws Failure beginning with
// shown (the file as the caller names it); the old file then stays.
void replaceFileAt(int folderFd, const std::string& name, const std::string& bytes,
                   FileAccess access, const std::string& shown);

}  // namespace norvel
