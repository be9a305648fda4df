/*
 * Carries out the program's file operations on Linux for paths given in Windows form: drives()
 * turns them into native paths, and shown turns them back for every PathFailure. A change goes
 * through an open descriptor of the parent folder and a bare name. openParentForChange opens that
 * parent beneath a folder kept by holdFolder whenever one encloses it, so a link or mount met on
 * the way refuses the change instead of redirecting it. swapIntoPlace flushes a staged
 * installation and then renames or exchanges it into the install folder's name. Copies first try
 * folder descriptors kept in CopyFolders and fall back to whole paths.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <tuple>

#include "platform/descriptor_io.h"
#include "platform/failure.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/flush.h"
#include "platform/folder_making.h"
#include "platform/folder_open.h"
#include "platform/mount_points.h"
#include "platform/system_folders.h"
#include "platform/tree_removal.h"
#include "platform/whole_file.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kNotFolder[] = "不是文件夹";
constexpr const char kSymbolicLinkLeftAlone[] = "是符号链接，它指向的内容不予删除";

// A removal that would meet a mount point is refused before it removes anything: the walk itself
// stops at one too, but only after it has removed what came before it.
void refuseMountPoints(const std::vector<fs::path>& points) {
  if (!points.empty())
    throw PathFailure(windowsForm(points.front().string()), kMountPointLeftAlone);
}

// A file named in a failure's reason, in the one form a person sees paths in.
std::string shown(const fs::path& path) {
  return windowsForm(path.string());
}

// The two overloads turn std::filesystem error codes and raw errno values into the same
// PathFailure. Being noreturn, they let callers write a bare if (...) fail(...).
[[noreturn]] void fail(const fs::path& path, const std::error_code& error) {
  throw PathFailure(shown(path), error);
}

[[noreturn]] void fail(const fs::path& path, int errorNumber) {
  throw PathFailure(shown(path), errorNumber);
}

// Puts the staged installation on the disk before it takes the install folder's name: a power cut
// after the exchange must find the new files whole, not names of empty files where the old
// installation stood.
void makeDurable(int parentFd, const std::string& stagedName, const fs::path& staged,
                 const std::function<void()>& keepAnswering) {
  // The staged name is opened without following a link, so the flush covers the staged folder
  // itself.
  FileDescriptor folder = openFolderAt(parentFd, stagedName.c_str());
  if (!folder.valid()) fail(staged, errno);
  const int fd = folder.get();
  // A nonzero result is taken as a system error number and fails naming the staged folder.
  if (int error = flushAnswering([fd] { return flushFolderTree(fd); }, keepAnswering))
    fail(staged, error);
}

// Puts the exchange itself on the disk before anything goes on (the removal of the old
// installation above all): a power cut then finds the new installation under the install
// folder's name.
void flushRename(int parentFd, const fs::path& target, const std::function<void()>& keepAnswering) {
  if (int error = flushAnswering([parentFd] { return flushFolder(parentFd); }, keepAnswering))
    fail(target, error);
}

// Matches the folder itself as well as anything below it. remove uses it to forget held folders at
// or under a removed entry.
bool isSameOrInside(const fs::path& inner, const fs::path& outer) {
  return inner == outer || isInside(inner, outer);
}

// Maps an lstat mode, so a link stays symlink instead of taking its target's type. A mode none of
// the tests match gives unknown.
fs::file_type typeOf(mode_t mode) {
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISLNK(mode)) return fs::file_type::symlink;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  if (S_ISBLK(mode)) return fs::file_type::block;
  if (S_ISCHR(mode)) return fs::file_type::character;
  return fs::file_type::unknown;
}

std::string readLink(const fs::path& link) {
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  if (error) fail(link, error);
  return target.string();
}

// The sizes of the ordinary files a package scan counts (not hidden), read through the folder.
void addFileSizes(int folderFd, std::vector<FolderEntry>& entries) {
  for (auto& entry : entries) {
    if (entry.type != fs::file_type::regular || isHidden(entry.name)) continue;
    struct stat info;
    // The name is judged again through the same folder without following a link. A name replaced
    // by a link or another kind of file since the listing gets 0 bytes, not the size of something
    // else.
    const bool examined =
        ::fstatat(folderFd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode);
    entry.bytes = examined ? static_cast<std::uint64_t>(info.st_size) : 0;
  }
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

// A new file made whole in an installation not finished yet, or added to: nothing is replaced.
// Gives false, having written nothing, for a new file whose name is taken.
bool writeInPlace(int folderFd, const std::string& name, const std::string& bytes, WriteMode mode,
                  const fs::path& file) {
  // Append creates the file when it is missing and adds to its end. CreateUnfinished uses O_EXCL,
  // so a taken name fails with EEXIST and nothing standing there is opened.
  const int how = mode == WriteMode::Append ? O_APPEND : O_EXCL;
  FileDescriptor out(
      ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | how | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out.valid() && errno == EEXIST && mode == WriteMode::CreateUnfinished) return false;
  if (!out.valid()) fail(file, errno);
  if (int error = writeAll(out.get(), bytes.data(), bytes.size())) fail(file, error);
  // The close result is checked, since some write errors are reported only at close.
  if (out.close() != 0) fail(file, errno);
  return true;
}

}  // namespace

fs::path LinuxFileSystem::nativePath(const std::string& path) const {
  return drives().toNative(path);
}

EntryStatus LinuxFileSystem::examine(const std::string& path) {
  const fs::path entry = nativePath(path);
  EntryStatus status;
  struct stat info;
  if (::lstat(entry.c_str(), &info) != 0) {
    // A missing entry, or a file standing where a folder should be on the way (ENOTDIR), gives the
    // default EntryStatus instead of a failure.
    if (errno == ENOENT || errno == ENOTDIR) return status;
    fail(entry, errno);
  }
  status.type = typeOf(info.st_mode);
  status.ownedByCallerOrRoot = info.st_uid == 0 || info.st_uid == ::geteuid();
  status.leadsToFolder = S_ISDIR(info.st_mode);
  if (S_ISLNK(info.st_mode)) {
    status.linkTarget = readLink(entry);
    // Only a link is followed, here with stat. A link that leads nowhere or to a file gives false
    // rather than a failure.
    status.leadsToFolder = ::stat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  return status;
}

std::vector<FolderEntry> LinuxFileSystem::readFolder(const std::string& path) {
  const fs::path folder = nativePath(path);
  // Unlike the change operations, this open follows links. Sizes are then read through the same
  // descriptor, so they belong to the folder that was listed.
  FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.valid()) fail(folder, errno);
  std::vector<FolderEntry> entries;
  if (int error = listFolder(folderFd.get(), entries)) fail(folder, error);
  addFileSizes(folderFd.get(), entries);
  return entries;
}

std::uintmax_t LinuxFileSystem::freeBytes(const std::string& path) {
  // A path not made yet is measured on the file system of its nearest existing folder. available
  // is the space an unprivileged process may use, not all free space.
  const fs::path existing = nearestExisting(nativePath(path));
  std::error_code error;
  fs::space_info space = fs::space(existing, error);
  if (error) fail(existing, error);
  return space.available;
}

void LinuxFileSystem::makeFolder(const std::string& path, IfPresent ifPresent) {
  const fs::path folder = nativePath(path);
  auto [parent, name] = openParentForChange(folder);
  if (::mkdirat(parent.get(), name.c_str(), kNewFolderMode) == 0) {
    drives().noteFolderMade(folder);
    return;
  }
  // A taken name is accepted only without IfPresent::Fail, and only when it is a real folder.
  // openFolderAt refuses a link (ELOOP) or a file (ENOTDIR), and both are reported as kNotFolder.
  if (errno != EEXIST || ifPresent == IfPresent::Fail) fail(folder, errno);
  if (!openFolderAt(parent.get(), name.c_str()).valid()) {
    if (errno == ELOOP || errno == ENOTDIR) throw PathFailure(shown(folder), kNotFolder);
    fail(folder, errno);
  }
}

void LinuxFileSystem::holdFolder(const std::string& path) {
  fs::path folder = nativePath(path);
  auto [parent, name] = openParentForChange(folder);
  FileDescriptor descriptor = openFolderAt(parent.get(), name.c_str());
  if (!descriptor.valid()) fail(folder, errno);
  // Holding the same path again replaces the older descriptor. openForChange uses the first held
  // folder, in holding order, that encloses a path.
  std::erase_if(held_, [&](const HeldFolder& top) { return top.native == folder; });
  held_.push_back({folder, std::move(descriptor)});
}

FileDescriptor LinuxFileSystem::openForChange(const fs::path& folder) const {
  for (const HeldFolder& top : held_) {
    // With /opt/app held, /opt/app/bin is opened as bin beneath its descriptor. /opt/app itself
    // has relative ".", which is passed as "" and reopens the held folder.
    if (folder != top.native && !isInside(folder, top.native)) continue;
    fs::path relative = folder.lexically_relative(top.native);
    FileDescriptor descriptor =
        openFolderBeneath(top.descriptor.get(), relative == "." ? "" : relative.string());
    if (!descriptor.valid()) {
      // ELOOP comes from a link on the way, and EXDEV from leaving the held folder or its file
      // system. Either way the path is no plain folder below it.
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
  // A path ending in a separator, "." or ".." names no entry of a parent, so it is refused before
  // anything is opened.
  if (name.empty() || name == "." || name == "..") throw PathFailure(shown(path), kNotFolder);
  return {openForChange(path.parent_path()), name};
}

void LinuxFileSystem::remove(const std::string& path, Removal what) {
  const fs::path entry = nativePath(path);
  auto [parent, name] = openParentForChange(entry);
  switch (what) {
    case Removal::File:
      // With flags 0 only a non-folder is unlinked; a folder at the name fails with the system's
      // error.
      if (::unlinkat(parent.get(), name.c_str(), 0) != 0) fail(entry, errno);
      return;
    case Removal::Folder:
      refuseMountPoints(mountPointsWithin(entry));
      removeEntryAt(parent.get(), name, entry);
      // Held folders at or below the removed entry are forgotten. Otherwise openForChange would
      // resolve through the descriptor of a folder that is gone.
      std::erase_if(held_,
                    [&](const HeldFolder& top) { return isSameOrInside(top.native, entry); });
      return;
    case Removal::FolderContents: {
      FileDescriptor folder = openFolderAt(parent.get(), name.c_str());
      if (!folder.valid()) {
        // ELOOP means a link stands at the name, and its target's contents are left alone.
        if (errno == ELOOP) throw PathFailure(shown(entry), kSymbolicLinkLeftAlone);
        fail(entry, errno);
      }
      refuseMountPoints(mountPointsBelow(entry));
      removeContentsAt(folder.get(), entry);
      return;
    }
  }
}

bool LinuxFileSystem::swapIntoPlace(const std::string& staged, const std::string& target,
                                    const std::string& aside,
                                    const std::function<void()>& keepAnswering) {
  const fs::path stagedNative = nativePath(staged);
  const fs::path targetNative = nativePath(target);
  const fs::path asideNative = nativePath(aside);
  auto [parent, stagedName] = openParentForChange(stagedNative);
  const std::string targetName = targetNative.filename().string();
  const std::string asideName = asideNative.filename().string();
  // All three names must share one parent because every rename below is relative to that one
  // descriptor; otherwise the call fails with EXDEV.
  if (targetNative.parent_path() != stagedNative.parent_path() ||
      asideNative.parent_path() != stagedNative.parent_path()) {
    fail(targetNative, EXDEV);
  }
  const int at = parent.get();
  makeDurable(at, stagedName, stagedNative, keepAnswering);
  // No installation is there yet, so RENAME_NOREPLACE puts the staged one in place and false says
  // nothing was replaced.
  if (::renameat2(at, stagedName.c_str(), at, targetName.c_str(), RENAME_NOREPLACE) == 0) {
    flushRename(at, targetNative, keepAnswering);
    drives().noteCreated(targetNative);
    return false;
  }
  // EEXIST means an installation is there. EINVAL or ENOSYS means a kernel or file system without
  // renameat2 flags, and the code goes on to the older ways.
  if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) fail(targetNative, errno);
  struct stat info;
  if (::fstatat(at, targetName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) fail(targetNative, errno);
  if (!S_ISDIR(info.st_mode)) throw PathFailure(shown(targetNative), kNotFolder);
  // An atomic exchange; the old installation ends up under the staged name.
  if (::renameat2(at, stagedName.c_str(), at, targetName.c_str(), RENAME_EXCHANGE) == 0) {
    flushRename(at, targetNative, keepAnswering);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) fail(targetNative, errno);
  // A file system that cannot exchange: three renames, the old folder aside in between.
  if (::renameat(at, targetName.c_str(), at, asideName.c_str()) != 0) fail(targetNative, errno);
  if (::renameat(at, stagedName.c_str(), at, targetName.c_str()) != 0) {
    // The code tries to put the old installation back under the install name, and the rename's own
    // error is what is reported.
    int error = errno;
    ::renameat(at, asideName.c_str(), at, targetName.c_str());
    fail(targetNative, error);
  }
  // Moves the old folder from the aside name to the staged name, so both routes leave it where
  // RENAME_EXCHANGE does.
  if (::renameat(at, asideName.c_str(), at, stagedName.c_str()) != 0) fail(asideNative, errno);
  flushRename(at, targetNative, keepAnswering);
  return true;
}

void LinuxFileSystem::renameFolder(const std::string& from, const std::string& to) {
  const fs::path fromNative = nativePath(from);
  const fs::path toNative = nativePath(to);
  auto [parent, fromName] = openParentForChange(fromNative);
  if (toNative.parent_path() != fromNative.parent_path()) fail(toNative, EXDEV);
  // With RENAME_NOREPLACE, an existing entry at the new name fails with EEXIST instead of being
  // replaced.
  if (::renameat2(parent.get(), fromName.c_str(), parent.get(), toNative.filename().c_str(),
                  RENAME_NOREPLACE) != 0) {
    fail(toNative, errno);
  }
  drives().noteCreated(toNative);
}

void LinuxFileSystem::makeOwnerOnly(const std::string& path) {
  fs::path file = nativePath(path);
  auto [parent, name] = openParentForChange(file);
  // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW refuses a link. fstat and
  // fchmod then act on the very file opened, which must be ordinary.
  FileDescriptor descriptor(
      ::openat(parent.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!descriptor.valid()) fail(file, errno);
  struct stat info;
  if (::fstat(descriptor.get(), &info) != 0) fail(file, errno);
  if (!S_ISREG(info.st_mode)) throw PathFailure(shown(file), kNotOrdinaryFile);
  if (::fchmod(descriptor.get(), S_IRUSR | S_IWUSR) != 0) fail(file, errno);
}

const CopyFolders::Open* LinuxFileSystem::openCopyFolder(CopyFolders::Open& kept,
                                                         const std::string& path,
                                                         bool forWriting) const {
  if (kept.descriptor.valid() && kept.path == path) return &kept;
  // Cleared before the new open, so a failure never leaves another path's descriptor kept.
  kept = {};
  fs::path native = nativePath(path);
  FileDescriptor descriptor;
  if (forWriting) {
    try {
      // A folder written into is resolved as every change is. A refusal here only sends the caller
      // to its slower route.
      descriptor = openForChange(native);
    } catch (const Failure&) {
      return nullptr;
    }
  } else {
    // O_PATH suffices for a folder used only as the base of openat.
    descriptor = FileDescriptor(::open(native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (!descriptor.valid()) return nullptr;
  kept = {path, std::move(native), std::move(descriptor)};
  return &kept;
}

// The usual case: both folders are there, the source file has exactly its name, and nothing of
// the destination's name in any letter case stands in the destination folder, as in a folder
// just emptied or made. Gives false, having done nothing, for any other case.
bool LinuxFileSystem::copyThroughFolders(const std::string& from, const std::string& to,
                                         const BetweenChunks& betweenChunks, CopyFolders& kept) {
  auto [sourceFolderPath, sourceName] = folderAndName(from);
  auto [destinationFolderPath, destinationName] = folderAndName(to);
  if (sourceName.empty() || destinationName.empty()) return false;
  const CopyFolders::Open* sourceFolder = openCopyFolder(kept.source, sourceFolderPath, false);
  if (sourceFolder == nullptr) return false;
  FileDescriptor in(
      ::openat(sourceFolder->descriptor.get(), sourceName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return false;
  const CopyFolders::Open* destinationFolder =
      openCopyFolder(kept.destination, destinationFolderPath, true);
  // A name taken in any letter case declines the fast route, leaving the slower one to deal with
  // what stands there.
  if (destinationFolder == nullptr ||
      !drives().nameIsFreeIn(destinationFolder->native, destinationFolder->descriptor.get(),
                             destinationName)) {
    return false;
  }
  if (!copyToNewFileAt(in.get(), sourceFolder->native / sourceName,
                       destinationFolder->descriptor.get(), destinationName,
                       destinationFolder->native / destinationName, betweenChunks)) {
    return false;
  }
  drives().noteCreatedIn(destinationFolder->native, destinationFolder->descriptor.get(),
                         destinationName);
  return true;
}

void LinuxFileSystem::copyFileKeeping(const std::string& from, const std::string& to,
                                      const BetweenChunks& betweenChunks, CopyFolders& kept) {
  // The fast route is tried first. When it declines, having done nothing, the copy starts again
  // from whole paths.
  if (copyThroughFolders(from, to, betweenChunks, kept)) return;
  fs::path source = nativePath(from);
  fs::path destination = nativePath(to);
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) fail(source, errno);
  auto [folder, name] = openParentForChange(destination);
  // Into an emptied folder: copy straight in.
  if (copyToNewFileAt(in.get(), source, folder.get(), name, destination, betweenChunks)) {
    drives().noteCreated(destination);
    return;
  }
  // Otherwise copyOverEntryAt copies onto the entry already at the name.
  copyOverEntryAt(in.get(), source, folder.get(), name, destination, betweenChunks);
}

void LinuxFileSystem::makeLink(const std::string& target, const std::string& path) {
  fs::path link = nativePath(path);
  auto [folder, name] = openParentForChange(link);
  // The target text is stored as given, without going through nativePath.
  if (::symlinkat(target.c_str(), folder.get(), name.c_str()) != 0) fail(link, errno);
  drives().noteCreated(link);
}

void LinuxFileSystem::writeFile(const std::string& path, const std::string& bytes, WriteMode mode) {
  const fs::path file = nativePath(path);
  FileDescriptor folder;
  std::string name;
  try {
    std::tie(folder, name) = openParentForChange(file);
  } catch (const PathFailure& failure) {
    // Named as the caller names the file: the reason is the folder's.
    throw PathFailure(windowsForm(path), failure.reason());
  }
  const bool inPlace = mode == WriteMode::Append || mode == WriteMode::CreateUnfinished;
  // Something already standing at the name of a new file is replaced whole instead.
  if (inPlace && writeInPlace(folder.get(), name, bytes, mode, file)) return;
  // ReplaceOwnerOnly gives the new file owner-only access. Every other mode, including an in-place
  // write whose name was taken, follows the umask.
  replaceFileAt(
      folder.get(), name, bytes,
      mode == WriteMode::ReplaceOwnerOnly ? FileAccess::OwnerOnly : FileAccess::FollowUmask,
      shown(file));
}

}  // namespace norvel
