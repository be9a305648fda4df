#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/whole_file.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kNotFolder[] = ": 不是文件夹";
constexpr const char kSymbolicLinkLeftAlone[] = ": 是符号链接，它指向的内容不予删除";

// A file named in a failure's reason, in the one form a person sees paths in.
std::string shown(const fs::path& path) {
  return windowsForm(path.string());
}

[[noreturn]] void fail(const fs::path& path, const std::error_code& error) {
  throw PathFailure(shown(path), error);
}

bool isHidden(const std::string& name) {
  return !name.empty() && name[0] == '.';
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

// One entry of a folder: its name and its own type (a link is a link, never what it points to).
struct FolderEntry {
  std::string name;
  fs::file_type type;
};

fs::file_type ownType(int folderFd, const char* name, unsigned char direntType) {
  switch (direntType) {
    case DT_REG:
      return fs::file_type::regular;
    case DT_DIR:
      return fs::file_type::directory;
    case DT_LNK:
      return fs::file_type::symlink;
    case DT_UNKNOWN:
      break;
    default:
      return fs::file_type::unknown;  // devices, sockets, pipes
  }
  struct stat info;
  if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return fs::file_type::not_found;
  if (S_ISREG(info.st_mode)) return fs::file_type::regular;
  if (S_ISDIR(info.st_mode)) return fs::file_type::directory;
  if (S_ISLNK(info.st_mode)) return fs::file_type::symlink;
  return fs::file_type::unknown;
}

// The entries of a folder in name order, "." and ".." left out. The types come from the folder
// listing itself where the file system gives them, which spares a stat per file.
std::vector<FolderEntry> readFolder(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) throw PathFailure(shown(folder), errno);
  std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
  std::vector<FolderEntry> entries;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      entries.push_back({name, ownType(::dirfd(dir), entry->d_name, entry->d_type)});
    }
    errno = 0;
  }
  if (errno != 0) throw PathFailure(shown(folder), errno);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

// The permission bits the process's umask takes away from new files, read once.
mode_t umaskBits() {
  static const mode_t bits = [] {
    mode_t current = ::umask(022);
    ::umask(current);
    return current;
  }();
  return bits;
}

// The most one copy call moves before the copy looks up: small enough to take a few milliseconds
// even from a slow disk, so that BetweenChunks comes often; large enough that the calls cost
// nothing next to the copying.
constexpr size_t kChunkBytes = size_t{1} << 20;

// Copies the bytes in the kernel where it can (copy_file_range), else through a buffer, in chunks
// with betweenChunks called after each chunk that leaves more to copy.
bool copyBytes(int in, int out, off_t size, const BetweenChunks& betweenChunks) {
  off_t left = size;
  while (left > 0) {
    size_t chunk = std::min(static_cast<size_t>(left), kChunkBytes);
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      break;
    }
    if (n < 0) return false;
    if (n == 0) return true;  // the file shrank while it was copied
    left -= n;
    if (left == 0) return true;
    if (betweenChunks) betweenChunks();
  }
  char buffer[1 << 16];
  size_t sinceLastChunk = 0;
  for (;;) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    if (writeAll(out, buffer, static_cast<size_t>(got)) != 0) return false;
    sinceLastChunk += static_cast<size_t>(got);
    if (sinceLastChunk >= kChunkBytes && betweenChunks) {
      sinceLastChunk = 0;
      betweenChunks();
    }
  }
}

// Copies one ordinary file, open as in, to a new file: the entry destinationName of the folder
// destinationFolder (AT_FDCWD with a full path for a name), whose full path is destination. The
// copy has the source's permission bits and the owner's write bit. Gives false, having written
// nothing, when the destination exists already. A copy that fails part way, or that
// betweenChunks abandons by throwing, is removed.
bool copyContents(int in, const fs::path& source, int destinationFolder,
                  const char* destinationName, const fs::path& destination,
                  const BetweenChunks& betweenChunks) {
  struct stat info;
  if (::fstat(in, &info) != 0) throw PathFailure(shown(source), errno);
  if (!S_ISREG(info.st_mode)) throw Failure(shown(source) + kNotOrdinaryFile);
  // The owner may always write the copy: a package from read-only media (a CD, an ISO image)
  // must become an installation whose programs can write their own files.
  const mode_t mode = (info.st_mode & 07777) | S_IWUSR;
  FileDescriptor out(
      ::openat(destinationFolder, destinationName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (out.get() < 0 && errno == EEXIST) return false;
  if (out.get() < 0) throw PathFailure(shown(destination), errno);
  bool copied = false;
  try {
    copied = copyBytes(in, out.get(), info.st_size, betweenChunks);
  } catch (...) {
    ::unlinkat(destinationFolder, destinationName, 0);
    throw;
  }
  int error = errno;
  if (copied && (mode & umaskBits()) != 0 && ::fchmod(out.get(), mode) != 0) {
    copied = false;
    error = errno;
  }
  int closed = out.close();  // releases the descriptor even when it reports an error
  if (copied && closed != 0) {
    copied = false;
    error = errno;
  }
  if (!copied) {
    ::unlinkat(destinationFolder, destinationName, 0);
    throw PathFailure(shown(destination), error);
  }
  return true;
}

bool copyContents(const fs::path& source, const fs::path& destination,
                  const BetweenChunks& betweenChunks) {
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw PathFailure(shown(source), errno);
  return copyContents(in.get(), source, AT_FDCWD, destination.c_str(), destination, betweenChunks);
}

// A Windows-form file path cut into its folder and its bare name; an empty name when the path
// has no folder part or ends in one that is not a plain name.
std::pair<std::string, std::string> folderAndName(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos || cut == 0) return {};
  std::string name = path.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return {};
  return {path.substr(0, cut), name};
}

}  // namespace

fs::path LinuxFileSystem::nativePath(const std::string& path) const {
  return drives_.toNative(path);
}

std::vector<fs::path> LinuxFileSystem::driveTops() const {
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

bool LinuxFileSystem::folderExists(const std::string& path) {
  std::error_code error;
  fs::file_status status = fs::status(nativePath(path), error);
  if (error && error != std::errc::no_such_file_or_directory &&
      error != std::errc::not_a_directory) {
    fail(nativePath(path), error);
  }
  return fs::is_directory(status);
}

bool LinuxFileSystem::folderIsEmpty(const std::string& path) {
  std::error_code error;
  bool empty = fs::is_empty(nativePath(path), error);
  if (error) fail(nativePath(path), error);
  return empty;
}

SubFolderList LinuxFileSystem::subFolders(const std::string& path) {
  fs::path folder = nativePath(path);
  SubFolderList result;
  for (const auto& entry : readFolder(folder)) {
    if (entry.type == fs::file_type::directory) {
      result.folders.push_back(joinWindowsPath(path, entry.name));
    } else if (entry.type == fs::file_type::symlink) {
      std::error_code ignored;
      if (fs::is_directory(folder / entry.name, ignored)) {
        result.skippedLinks.push_back(joinWindowsPath(path, entry.name));
      }
    }
  }
  return result;
}

std::vector<std::string> LinuxFileSystem::matchFiles(const std::string& pattern) {
  SearchPattern search = parsePattern(pattern);
  std::vector<std::string> names;
  if (!search.fileName.empty()) {
    if (isHidden(search.fileName)) return names;
    std::error_code error;
    fs::path file = nativePath(pattern);
    if (fs::symlink_status(file, error).type() == fs::file_type::regular) {
      names.push_back(search.fileName);
    }
    return names;
  }
  for (auto& entry : readFolder(nativePath(search.folder))) {
    if (!isHidden(entry.name) && entry.type == fs::file_type::regular) {
      names.push_back(std::move(entry.name));
    }
  }
  return names;
}

bool LinuxFileSystem::fileExists(const std::string& path) {
  fs::path file = nativePath(path);
  std::error_code error;
  fs::file_status status = fs::symlink_status(file, error);
  if (error && error != std::errc::no_such_file_or_directory &&
      error != std::errc::not_a_directory) {
    fail(file, error);
  }
  return status.type() == fs::file_type::regular;
}

void LinuxFileSystem::makeFolders(const std::string& path) {
  forgetOpenFolders();
  fs::path folder = nativePath(path);
  std::error_code error;
  const bool created = fs::create_directories(folder, error);
  if (error) fail(folder, error);
  if (!fs::is_directory(folder, error)) throw Failure(shown(folder) + kNotFolder);
  if (created) drives_.noteCreated(folder);
}

void LinuxFileSystem::removeFolderContents(const std::string& path) {
  forgetOpenFolders();
  fs::path folder = nativePath(path);
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(folder, error))) {
    throw Failure(shown(folder) + kSymbolicLinkLeftAlone);
  }
  std::vector<fs::path> entries;
  fs::directory_iterator it(folder, error);
  if (error) fail(folder, error);
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) fail(folder, error);
    entries.push_back(it->path());
  }
  // Hidden entries go last: marks that the program keeps in a folder outlive the rest when the
  // removal is cut short.
  std::stable_partition(entries.begin(), entries.end(),
                        [](const fs::path& entry) { return !isHidden(entry.filename().string()); });
  // remove_all works on the link itself, never on what a link points to.
  for (const auto& entry : entries) {
    fs::remove_all(entry, error);
    if (error) fail(entry, error);
  }
}

// The folder of the last copy's source or destination, kept open: a package's files come folder
// by folder, and opening each file by its bare name through the folder spares the walk down the
// whole path for every file, which is most of what copying a small file costs.
const LinuxFileSystem::OpenFolder* LinuxFileSystem::openFolder(OpenFolder& kept,
                                                               const std::string& path) const {
  if (kept.descriptor.get() >= 0 && kept.path == path) return &kept;
  kept = {};
  fs::path native = nativePath(path);
  FileDescriptor descriptor(::open(native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (descriptor.get() < 0) return nullptr;
  kept = {path, std::move(native), std::move(descriptor)};
  return &kept;
}

void LinuxFileSystem::forgetOpenFolders() {
  copySource_ = {};
  copyDestination_ = {};
}

// The usual case: both folders are there, the source file has exactly its name, and nothing of
// the destination's name in any letter case stands in the destination folder, as in a folder
// just emptied or made. Gives false, having done nothing, for any other case.
bool LinuxFileSystem::copyThroughFolders(const std::string& from, const std::string& to,
                                         const BetweenChunks& betweenChunks) {
  auto [sourceFolderPath, sourceName] = folderAndName(from);
  auto [destinationFolderPath, destinationName] = folderAndName(to);
  if (sourceName.empty() || destinationName.empty()) return false;
  const OpenFolder* sourceFolder = openFolder(copySource_, sourceFolderPath);
  if (sourceFolder == nullptr) return false;
  FileDescriptor in(
      ::openat(sourceFolder->descriptor.get(), sourceName.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  const OpenFolder* destinationFolder = openFolder(copyDestination_, destinationFolderPath);
  if (destinationFolder == nullptr ||
      !drives_.nameIsFreeIn(destinationFolder->native, destinationFolder->descriptor.get(),
                            destinationName)) {
    return false;
  }
  if (!copyContents(in.get(), sourceFolder->native / sourceName,
                    destinationFolder->descriptor.get(), destinationName.c_str(),
                    destinationFolder->native / destinationName, betweenChunks)) {
    return false;
  }
  drives_.noteCreatedIn(destinationFolder->native, destinationFolder->descriptor.get(),
                        destinationName);
  return true;
}

void LinuxFileSystem::copyFile(const std::string& from, const std::string& to,
                               const BetweenChunks& betweenChunks) {
  if (copyThroughFolders(from, to, betweenChunks)) return;
  fs::path source = nativePath(from);
  fs::path destination = nativePath(to);
  // Into an emptied folder: copy straight in.
  if (copyContents(source, destination, betweenChunks)) {
    drives_.noteCreated(destination);
    return;
  }
  // Something stands there: copy beside it and rename over it, so the destination is replaced
  // whole, a link standing there is replaced rather than written through, and a failed copy
  // leaves the old file as it was.
  fs::path temporary = destination;
  temporary += ".norvel-part";
  std::error_code ignored;
  fs::remove(temporary, ignored);
  if (!copyContents(source, temporary, betweenChunks)) {
    throw PathFailure(shown(temporary), EEXIST);
  }
  if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    int error = errno;
    fs::remove(temporary, ignored);
    throw PathFailure(shown(destination), error);
  }
}

void LinuxFileSystem::deleteFile(const std::string& path) {
  forgetOpenFolders();
  fs::path file = nativePath(path);
  if (::unlink(file.c_str()) != 0) throw PathFailure(shown(file), errno);
}

std::vector<std::string> LinuxFileSystem::readTextLines(const std::string& path) {
  return norvel::readTextLines(nativePath(path));
}

void LinuxFileSystem::writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                                     WriteMode mode) {
  forgetOpenFolders();
  try {
    norvel::writeTextLines(nativePath(path), lines, mode);
  } catch (const PathFailure& failure) {
    // Named as the run named it, not by its native path.
    throw PathFailure(shown(path), failure.reason());
  }
}

}  // namespace norvel
