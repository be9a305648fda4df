#include "platform/tree_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/folder_listing.h"
#include "platform/folder_open.h"
#include "platform/mount_points.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

[[noreturn]] void fail(const fs::path& shown, int errorNumber) {
  throw PathFailure(windowsForm(shown.string()), errorNumber);
}

[[noreturn]] void failAtMountPoint(const fs::path& shown) {
  throw PathFailure(windowsForm(shown.string()), kMountPointLeftAlone);
}

// The mount a folder lies on: the kernel's mount id, which tells a bind mount of the same file
// system apart as well (a device number does not); the device where a kernel gives no id.
using MountId = std::uint64_t;

MountId mountOf(int fd, const fs::path& shown) {
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0) fail(shown, errno);
  if ((info.stx_mask & STATX_MNT_ID) != 0) return info.stx_mnt_id;
  return (MountId{1} << 63) | makedev(info.stx_dev_major, info.stx_dev_minor);
}

void removeEntry(int parentFd, const FolderEntry& entry, MountId mount, const fs::path& shown);

void removeContents(int folderFd, MountId mount, const fs::path& shown, bool hiddenLast) {
  std::vector<FolderEntry> entries;
  if (int error = listFolder(folderFd, entries)) fail(shown, error);
  if (hiddenLast) {
    std::stable_partition(entries.begin(), entries.end(),
                          [](const FolderEntry& entry) { return !isHidden(entry.name); });
  }
  for (const auto& entry : entries) removeEntry(folderFd, entry, mount, shown / entry.name);
}

void removeFolderEntry(int parentFd, const std::string& name, MountId mount,
                       const fs::path& shown) {
  FileDescriptor folder = openFolderAt(parentFd, name.c_str());
  if (!folder.valid()) {
    if (errno == ENOENT) return;
    // Something else took the folder's place meanwhile: that entry goes, never what it points to.
    if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parentFd, name.c_str(), 0) == 0) return;
    if (errno == EBUSY) failAtMountPoint(shown);
    fail(shown, errno);
  }
  // A folder on another mount (another file system, or a bind mount of a folder of this one) is
  // not the removed folder's own: the walk stops there.
  if (mountOf(folder.get(), shown) != mount) failAtMountPoint(shown);
  removeContents(folder.get(), mount, shown, false);
  if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    if (errno == EBUSY) failAtMountPoint(shown);
    fail(shown, errno);
  }
}

void removeEntry(int parentFd, const FolderEntry& entry, MountId mount, const fs::path& shown) {
  if (entry.type != fs::file_type::directory) {
    if (::unlinkat(parentFd, entry.name.c_str(), 0) == 0 || errno == ENOENT) return;
    // A file with another file bind-mounted over it.
    if (errno == EBUSY) failAtMountPoint(shown);
    if (errno != EISDIR) fail(shown, errno);
  }
  removeFolderEntry(parentFd, entry.name, mount, shown);
}

}  // namespace

void removeContentsAt(int folderFd, const fs::path& shown) {
  removeContents(folderFd, mountOf(folderFd, shown), shown, true);
}

void removeEntryAt(int parentFd, const std::string& name, const fs::path& shown) {
  removeEntry(parentFd, {name, fs::file_type::unknown}, mountOf(parentFd, shown), shown);
}

}  // namespace norvel
