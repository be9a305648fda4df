#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <tuple>

#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/flush.h"
#include "platform/mount_points.h"
#include "platform/system_folders.h"
#include "platform/whole_file.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kNotFolder[] = "不是文件夹";
constexpr const char kOthersMayChangeStart[] = "文件夹 ";
constexpr const char kOthersMayChangeEnd[] = " 可被其他用户修改";
constexpr const char kSymbolicLinkLeftAlone[] = "是符号链接，它指向的内容不予删除";

// A removal that would meet a mount point is refused before it removes anything: the walk itself
// stops at one too, but only after it has removed what came before it.
void refuseMountPoints(const std::vector<fs::path>& points) {
  if (!points.empty())
    throw PathFailure(windowsForm(points.front().string()), kMountPointLeftAlone);
}

void refuseMountPointsBelow(const fs::path& folder) {
  refuseMountPoints(mountPointsBelow(folder));
}

void refuseMountPointsWithin(const fs::path& folder) {
  refuseMountPoints(mountPointsWithin(folder));
}

// A file named in a failure's reason, in the one form a person sees paths in.
std::string shown(const fs::path& path) {
  return windowsForm(path.string());
}

[[noreturn]] void fail(const fs::path& path, const std::error_code& error) {
  throw PathFailure(shown(path), error);
}

[[noreturn]] void fail(const fs::path& path, int errorNumber) {
  throw PathFailure(shown(path), errorNumber);
}

// Puts the staged installation on the disk before it takes the install folder's name: a power cut
// after the exchange must find the new files whole, not names of empty files where the old
// installation stood.
void makeDurable(int parentFd, const std::string& stagedName, const fs::path& staged) {
  FileDescriptor folder = openFolderAt(parentFd, stagedName.c_str());
  if (!folder.valid()) fail(staged, errno);
  if (int error = flushFolderTree(folder.get())) fail(staged, error);
}

// Puts the exchange itself on the disk before anything goes on (the removal of the old
// installation above all): a power cut then finds the new installation under the install
// folder's name.
void flushRename(int parentFd, const fs::path& target) {
  if (int error = flushFolder(parentFd)) fail(target, error);
}

bool isSameOrInside(const fs::path& inner, const fs::path& outer) {
  return inner == outer || isInside(inner, outer);
}

bool isHidden(const std::string& name) {
  return !name.empty() && name[0] == '.';
}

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

// The most one copy call moves before the copy looks up: small enough to take a few milliseconds
// even from a slow disk, so that BetweenChunks comes often; large enough that the calls cost
// nothing next to the copying.
constexpr size_t kChunkBytes = kCopyChunkBytes;

// Copies up to size bytes at offset at of in to the same offset of out through a buffer; gives
// the bytes copied (0 at the end of in), or -1.
ssize_t copyThroughBuffer(int in, int out, off_t at, size_t size) {
  char buffer[1 << 16];
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(in, buffer, std::min(sizeof buffer, size - done), at + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    for (ssize_t put = 0; put < got;) {
      ssize_t n = ::pwrite(out, buffer + put, got - put, at + done + put);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      put += n;
    }
    done += got;
  }
  return static_cast<ssize_t>(done);
}

// Copies the bytes [from, to) of in to the same place in out, in the kernel where it can
// (copy_file_range), else through a buffer, in chunks with betweenChunks called after each chunk
// that leaves more of the range. Gives the offset reached (short of to when in shrank), or -1.
off_t copyRange(int in, int out, off_t from, off_t to, const BetweenChunks& betweenChunks) {
  bool inKernel = true;
  off_t at = from;
  while (at < to) {
    const size_t chunk = std::min(static_cast<size_t>(to - at), kChunkBytes);
    off64_t inAt = at, outAt = at;
    ssize_t n = inKernel ? ::copy_file_range(in, &inAt, out, &outAt, chunk, 0)
                         : copyThroughBuffer(in, out, at, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && inKernel &&
        (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      inKernel = false;
      continue;
    }
    if (n < 0) return -1;
    if (n == 0) return at;  // the file shrank while it was copied
    at += n;
    if (at < to && betweenChunks) betweenChunks();
  }
  return at;
}

// Copies the bytes of in to out, its holes kept as holes: only the data the file system reports
// (SEEK_DATA, SEEK_HOLE) is copied, and the copy is then given the source's length. A file system
// that cannot report holes has its file copied whole.
bool copyBytes(int in, int out, off_t size, const BetweenChunks& betweenChunks) {
  off_t at = 0;
  while (at < size) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // nothing but a hole is left
    if (data < 0 || data > size) data = at;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    const off_t reached = copyRange(in, out, data, hole, betweenChunks);
    if (reached < 0) return false;
    if (reached < hole) {
      size = reached;  // the file shrank while it was copied
      break;
    }
    at = hole;
    if (at < size && betweenChunks) betweenChunks();
  }
  return ::ftruncate(out, size) == 0;
}

// Copies one ordinary file, open as in, to a new file: the entry destinationName of the open
// folder destinationFolder, whose full path is destination. The copy has the source's permission
// bits and the owner's write bit, less what the caller's umask takes away. Gives false, having
// written nothing, when anything stands at the name already (a link is never followed). A copy
// that fails part way, or that betweenChunks abandons by throwing, is removed.
bool copyContents(int in, const fs::path& source, int destinationFolder,
                  const char* destinationName, const fs::path& destination,
                  const BetweenChunks& betweenChunks) {
  struct stat info;
  if (::fstat(in, &info) != 0) throw PathFailure(shown(source), errno);
  if (!S_ISREG(info.st_mode)) throw PathFailure(shown(source), kNotOrdinaryFile);
  // The owner may always write the copy: a package from read-only media (a CD, an ISO image)
  // must become an installation whose programs can write their own files.
  const mode_t mode = (info.st_mode & 07777) | S_IWUSR;
  FileDescriptor out(::openat(destinationFolder, destinationName,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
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

void LinuxFileSystem::makeDriveLayout() {
  drives_.ensureLayout();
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
  for (auto& entry : listFolder(nativePath(search.folder))) {
    if (isListedFile(entry)) {
      names.push_back(std::move(entry.name));
    }
  }
  return names;
}

fs::path nativePathOrNothing(const FileSystem& files, const std::string& path) {
  try {
    return files.nativePath(path);
  } catch (const Failure&) {
    return {};
  }
}

FolderContents LinuxFileSystem::folderContents(const std::string& path) {
  const fs::path folder = nativePath(path);
  FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.valid()) fail(folder, errno);
  std::vector<FolderEntry> entries;
  if (int error = listFolder(folderFd.get(), entries)) fail(folder, error);
  FolderContents contents;
  for (auto& entry : entries) {
    if (entry.type == fs::file_type::directory) {
      contents.below.folders.push_back(joinWindowsPath(path, entry.name));
    } else if (entry.type == fs::file_type::symlink) {
      contents.below.links.push_back(joinWindowsPath(path, entry.name));
    } else if (isListedFile(entry)) {
      struct stat info;
      const bool examined =
          ::fstatat(folderFd.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(info.st_mode);
      contents.fileBytes.push_back(examined ? static_cast<std::uint64_t>(info.st_size) : 0);
      contents.files.push_back(std::move(entry.name));
    } else if (entry.type == fs::file_type::unknown && !isHidden(entry.name)) {
      contents.special.push_back(joinWindowsPath(path, entry.name));
    }
  }
  return contents;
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

fs::file_type LinuxFileSystem::entryType(const std::string& path) {
  fs::path entry = nativePath(path);
  std::error_code error;
  fs::file_status status = fs::symlink_status(entry, error);
  if (error && error != std::errc::no_such_file_or_directory &&
      error != std::errc::not_a_directory) {
    fail(entry, error);
  }
  return status.type() == fs::file_type::none ? fs::file_type::not_found : status.type();
}

bool LinuxFileSystem::ownedByCallerOrRoot(const std::string& path) {
  fs::path entry = nativePath(path);
  struct stat info;
  if (::lstat(entry.c_str(), &info) != 0) return false;
  return info.st_uid == 0 || info.st_uid == ::geteuid();
}

// Below a held folder each missing folder is made and opened through the one above it, so no
// link is followed on the way; elsewhere like mkdir -p.
void LinuxFileSystem::makeFolders(const std::string& path) {
  forgetOpenFolders();
  fs::path folder = nativePath(path);
  for (const HeldFolder& top : held_) {
    if (folder != top.native && !isInside(folder, top.native)) continue;
    FileDescriptor current = openFolderBeneath(top.descriptor.get(), "");
    fs::path reached = top.native;
    for (const auto& part : folder.lexically_relative(top.native)) {
      if (part == ".") continue;
      reached /= part;
      if (::mkdirat(current.get(), part.c_str(), kNewFolderMode) == 0) {
        drives_.noteFolderMade(reached);
      } else if (errno != EEXIST) {
        fail(reached, errno);
      }
      FileDescriptor next = openFolderAt(current.get(), part.c_str());
      if (!next.valid()) {
        if (errno == ELOOP || errno == ENOTDIR) throw PathFailure(shown(reached), kNotFolder);
        fail(reached, errno);
      }
      current = std::move(next);
    }
    return;
  }
  std::error_code error;
  const bool created = makeFolderPath(folder, error);
  if (error && error.value() != ENOTDIR) fail(folder, error);
  if (!fs::is_directory(fs::symlink_status(folder, error))) {
    throw PathFailure(shown(folder), kNotFolder);
  }
  if (created) drives_.noteCreated(folder);
}

void LinuxFileSystem::makeNewFolder(const std::string& path) {
  forgetOpenFolders();
  fs::path folder = nativePath(path);
  auto [parent, name] = openParentForChange(folder);
  if (::mkdirat(parent.get(), name.c_str(), kNewFolderMode) != 0) fail(folder, errno);
  drives_.noteFolderMade(folder);
}

void LinuxFileSystem::holdFolder(const std::string& path) {
  forgetOpenFolders();
  fs::path folder = nativePath(path);
  auto [parent, name] = openParentForChange(folder);
  FileDescriptor descriptor = openFolderAt(parent.get(), name.c_str());
  if (!descriptor.valid()) fail(folder, errno);
  std::erase_if(held_, [&](const HeldFolder& top) { return top.native == folder; });
  held_.push_back({folder, std::move(descriptor)});
}

FileDescriptor LinuxFileSystem::openForChange(const fs::path& folder) const {
  for (const HeldFolder& top : held_) {
    if (folder != top.native && !isInside(folder, top.native)) continue;
    fs::path relative = folder.lexically_relative(top.native);
    FileDescriptor descriptor =
        openFolderBeneath(top.descriptor.get(), relative == "." ? "" : relative.string());
    if (!descriptor.valid()) {
      if (errno == ELOOP || errno == EXDEV) throw PathFailure(shown(folder), kNotFolder);
      fail(folder, errno);
    }
    return descriptor;
  }
  FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!descriptor.valid()) fail(folder, errno);
  return descriptor;
}

std::pair<FileDescriptor, std::string> LinuxFileSystem::openParentForChange(
    const fs::path& path) const {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") throw PathFailure(shown(path), kNotFolder);
  return {openForChange(path.parent_path()), name};
}

void LinuxFileSystem::removeFolderContents(const std::string& path) {
  forgetOpenFolders();
  fs::path folder = nativePath(path);
  auto [parent, name] = openParentForChange(folder);
  FileDescriptor descriptor = openFolderAt(parent.get(), name.c_str());
  if (!descriptor.valid()) {
    if (errno == ELOOP) throw PathFailure(shown(folder), kSymbolicLinkLeftAlone);
    fail(folder, errno);
  }
  refuseMountPointsBelow(folder);
  removeContentsAt(descriptor.get(), folder);
}

void LinuxFileSystem::removeFolder(const std::string& path) {
  forgetOpenFolders();
  fs::path folder = nativePath(path);
  auto [parent, name] = openParentForChange(folder);
  refuseMountPointsWithin(folder);
  removeEntryAt(parent.get(), name, folder);
  std::erase_if(held_, [&](const HeldFolder& top) { return isSameOrInside(top.native, folder); });
}

bool LinuxFileSystem::swapIntoPlace(const std::string& staged, const std::string& target,
                                    const std::string& aside) {
  forgetOpenFolders();
  const fs::path stagedNative = nativePath(staged);
  const fs::path targetNative = nativePath(target);
  const fs::path asideNative = nativePath(aside);
  auto [parent, stagedName] = openParentForChange(stagedNative);
  const std::string targetName = targetNative.filename().string();
  const std::string asideName = asideNative.filename().string();
  if (targetNative.parent_path() != stagedNative.parent_path() ||
      asideNative.parent_path() != stagedNative.parent_path()) {
    fail(targetNative, EXDEV);
  }
  const int at = parent.get();
  makeDurable(at, stagedName, stagedNative);
  if (::renameat2(at, stagedName.c_str(), at, targetName.c_str(), RENAME_NOREPLACE) == 0) {
    flushRename(at, targetNative);
    drives_.noteCreated(targetNative);
    return false;
  }
  if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) fail(targetNative, errno);
  struct stat info;
  if (::fstatat(at, targetName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) fail(targetNative, errno);
  if (!S_ISDIR(info.st_mode)) throw PathFailure(shown(targetNative), kNotFolder);
  if (::renameat2(at, stagedName.c_str(), at, targetName.c_str(), RENAME_EXCHANGE) == 0) {
    flushRename(at, targetNative);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) fail(targetNative, errno);
  // A file system that cannot exchange: three renames, the old folder aside in between.
  if (::renameat(at, targetName.c_str(), at, asideName.c_str()) != 0) fail(targetNative, errno);
  if (::renameat(at, stagedName.c_str(), at, targetName.c_str()) != 0) {
    int error = errno;
    ::renameat(at, asideName.c_str(), at, targetName.c_str());
    fail(targetNative, error);
  }
  if (::renameat(at, asideName.c_str(), at, stagedName.c_str()) != 0) fail(asideNative, errno);
  flushRename(at, targetNative);
  return true;
}

void LinuxFileSystem::renameFolder(const std::string& from, const std::string& to) {
  forgetOpenFolders();
  const fs::path fromNative = nativePath(from);
  const fs::path toNative = nativePath(to);
  auto [parent, fromName] = openParentForChange(fromNative);
  if (toNative.parent_path() != fromNative.parent_path()) fail(toNative, EXDEV);
  if (::renameat2(parent.get(), fromName.c_str(), parent.get(), toNative.filename().c_str(),
                  RENAME_NOREPLACE) != 0) {
    fail(toNative, errno);
  }
  drives_.noteCreated(toNative);
}

std::string othersMayChangeReason(const std::string& folder) {
  return kOthersMayChangeStart + folder + kOthersMayChangeEnd;
}

std::optional<fs::path> folderOthersMayChange(const fs::path& path) {
  fs::path reached = resolvedPath(path);
  fs::path walked = reached.root_path();
  std::vector<fs::path> folders{walked};
  for (const auto& part : reached.relative_path()) folders.push_back(walked /= part);
  for (const auto& folder : folders) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) break;
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = (info.st_mode & S_ISVTX) != 0;
    const bool ownerTrusted = info.st_uid == 0 || info.st_uid == ::geteuid();
    if ((othersWrite && !sticky) || !ownerTrusted) return folder;
  }
  return std::nullopt;
}

std::uintmax_t LinuxFileSystem::freeBytes(const std::string& path) {
  fs::path folder = nativePath(path);
  std::error_code error;
  while (!fs::is_directory(folder, error) && folder.has_relative_path()) {
    folder = folder.parent_path();
  }
  fs::space_info space = fs::space(folder, error);
  if (error) fail(folder, error);
  return space.available;
}

void LinuxFileSystem::makeOwnerOnly(const std::string& path) {
  fs::path file = nativePath(path);
  auto [parent, name] = openParentForChange(file);
  FileDescriptor descriptor(
      ::openat(parent.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!descriptor.valid()) fail(file, errno);
  struct stat info;
  if (::fstat(descriptor.get(), &info) != 0) fail(file, errno);
  if (!S_ISREG(info.st_mode)) throw PathFailure(shown(file), kNotOrdinaryFile);
  if (::fchmod(descriptor.get(), S_IRUSR | S_IWUSR) != 0) fail(file, errno);
}

// The folder of the last copy's source or destination, kept open: a package's files come folder
// by folder, and opening each file by its bare name through the folder spares the walk down the
// whole path for every file, which is most of what copying a small file costs.
const LinuxFileSystem::OpenFolder* LinuxFileSystem::openFolder(OpenFolder& kept,
                                                               const std::string& path,
                                                               bool forWriting) const {
  if (kept.descriptor.get() >= 0 && kept.path == path) return &kept;
  kept = {};
  fs::path native = nativePath(path);
  FileDescriptor descriptor;
  if (forWriting) {
    try {
      descriptor = openForChange(native);
    } catch (const Failure&) {
      return nullptr;
    }
  } else {
    descriptor = FileDescriptor(::open(native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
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
  const OpenFolder* sourceFolder = openFolder(copySource_, sourceFolderPath, false);
  if (sourceFolder == nullptr) return false;
  FileDescriptor in(
      ::openat(sourceFolder->descriptor.get(), sourceName.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  const OpenFolder* destinationFolder = openFolder(copyDestination_, destinationFolderPath, true);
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
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) fail(source, errno);
  auto [folder, name] = openParentForChange(destination);
  // Into an emptied folder: copy straight in.
  if (copyContents(in.get(), source, folder.get(), name.c_str(), destination, betweenChunks)) {
    drives_.noteCreated(destination);
    return;
  }
  // Something stands there: copy beside it and rename over it, so the destination is replaced
  // whole, a link standing there is replaced rather than written through, and a failed copy
  // leaves the old file as it was.
  const std::string temporary = name + ".norvel-part";
  ::unlinkat(folder.get(), temporary.c_str(), 0);
  if (::lseek(in.get(), 0, SEEK_SET) != 0) fail(source, errno);
  if (!copyContents(in.get(), source, folder.get(), temporary.c_str(),
                    destination.parent_path() / temporary, betweenChunks)) {
    fail(destination.parent_path() / temporary, EEXIST);
  }
  if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
    int error = errno;
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    fail(destination, error);
  }
}

void LinuxFileSystem::deleteFile(const std::string& path) {
  forgetOpenFolders();
  fs::path file = nativePath(path);
  auto [folder, name] = openParentForChange(file);
  if (::unlinkat(folder.get(), name.c_str(), 0) != 0) fail(file, errno);
}

std::string LinuxFileSystem::linkTarget(const std::string& path) {
  fs::path link = nativePath(path);
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  if (error) fail(link, error);
  return target.string();
}

void LinuxFileSystem::makeLink(const std::string& target, const std::string& path) {
  forgetOpenFolders();
  fs::path link = nativePath(path);
  auto [folder, name] = openParentForChange(link);
  if (::symlinkat(target.c_str(), folder.get(), name.c_str()) != 0) fail(link, errno);
  drives_.noteCreated(link);
}

std::vector<std::string> LinuxFileSystem::readTextLines(const std::string& path) {
  return norvel::readTextLines(nativePath(path));
}

void LinuxFileSystem::writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                                     WriteMode mode) {
  forgetOpenFolders();
  const fs::path file = nativePath(path);
  const std::string bytes = encodeTextLines(lines);
  FileDescriptor folder;
  std::string name;
  try {
    std::tie(folder, name) = openParentForChange(file);
  } catch (const PathFailure& failure) {
    // Named as the caller names the file: the reason is the folder's.
    throw PathFailure(windowsForm(path), failure.reason());
  }
  if (mode == WriteMode::Append || mode == WriteMode::CreateUnfinished) {
    const int how = mode == WriteMode::Append ? O_APPEND : O_EXCL;
    FileDescriptor out(::openat(folder.get(), name.c_str(),
                                O_WRONLY | O_CREAT | how | O_NOFOLLOW | O_CLOEXEC, 0666));
    // Something already stands at the name of a new file: it is replaced whole instead.
    if (!out.valid() && errno == EEXIST && mode == WriteMode::CreateUnfinished) {
      replaceFileAt(folder.get(), name, bytes, FileAccess::FollowUmask, shown(file));
      return;
    }
    if (!out.valid()) fail(file, errno);
    if (int error = writeAll(out.get(), bytes.data(), bytes.size())) fail(file, error);
    if (out.close() != 0) fail(file, errno);
    return;
  }
  replaceFileAt(
      folder.get(), name, bytes,
      mode == WriteMode::ReplaceOwnerOnly ? FileAccess::OwnerOnly : FileAccess::FollowUmask,
      shown(file));
}

}  // namespace norvel
