/*
 * Lists a folder's entries with their own types, never following a link: the descriptor form does
 * the work and gives an errno, and the path form opens the folder and turns any failure into a
 * PathFailure naming it in Windows form. Types come from the directory stream where it carries
 * them, else from fstatat.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

fs::file_type ownType(int folderFd, const char* name, unsigned char direntType) {
  switch (direntType) {
    case DT_REG:
      return fs::file_type::regular;
    case DT_DIR:
      return fs::file_type::directory;
    case DT_LNK:
      return fs::file_type::symlink;
    // The file system left the type out, so the entry itself is looked at; an entry gone since it
    // was listed counts as not_found.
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

}  // namespace

bool isHidden(const std::string& name) {
  return !name.empty() && name[0] == '.';
}

int listFolder(int folderFd, std::vector<FolderEntry>& entries) {
  entries.clear();
  // The stream gets a descriptor of its own: closing it leaves the caller's open.
  int own = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return errno;
  DIR* stream = ::fdopendir(own);
  if (stream == nullptr) {
    int error = errno;
    ::close(own);
    return error;
  }
  // readdir gives nullptr both at the end and on failure, so errno is cleared before each call to
  // tell the two apart.
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      entries.push_back({name, ownType(own, entry->d_name, entry->d_type)});
    }
    errno = 0;
  }
  // The entries read before a failure stay in entries, sorted like a full listing.
  int error = errno;
  ::closedir(stream);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return error;
}

std::vector<FolderEntry> listFolder(const fs::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) throw PathFailure(windowsForm(folder.string()), errno);
  std::vector<FolderEntry> entries;
  if (int error = listFolder(fd.get(), entries))
    throw PathFailure(windowsForm(folder.string()), error);
  return entries;
}

}  // namespace norvel
