/*
 * Makes folders along a path: by native path, either plainly or after checking that no one else
 * may change the nearest existing folder, or beneath an open folder one name at a time through
 * mkdirat.
 */
#include "platform/folder_making.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"
#include "platform/folder_open.h"
#include "platform/folder_trust.h"
#include "platform/system_folders.h"

namespace fs = std::filesystem;

namespace norvel {

bool makeFolderPath(const fs::path& folder, std::error_code& error) {
  error.clear();
  fs::path reached;
  bool made = false;
  for (const auto& part : folder) {
    reached /= part;
    if (part == reached.root_path() || part == "." || part.empty()) continue;
    // made keeps only the latest result: for /a/b with /a present, /a gives EEXIST and /a/b is
    // made, so true means the last folder was new.
    made = ::mkdir(reached.c_str(), kNewFolderMode) == 0;
    if (!made && errno != EEXIST) {
      error.assign(errno, std::generic_category());
      return false;
    }
  }
  struct stat info {};
  // stat follows a link, so a link to a folder at the end passes; a file standing there fails as
  // ENOTDIR.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error.assign(ENOTDIR, std::generic_category());
    return false;
  }
  return made;
}

void makeOwnFolderPath(const fs::path& folder, const std::string& shown) {
  if (auto open = folderOthersMayChange(nearestExisting(folder))) {
    throw PathFailure(shown, othersMayChangeReason(open->string()));
  }
  std::error_code error;
  makeFolderPath(folder, error);
  if (error) throw PathFailure(shown, error);
}

FileDescriptor makeFolderBeneath(int top, const std::string& relative, std::string& reached) {
  reached = relative;
  FileDescriptor folder = openFolderBeneath(top, relative);
  if (folder.valid() || errno != ENOENT) return folder;
  // For a/b, a is made in top, then b in the freshly opened a; reached keeps the part being made
  // so a caller can name where a failure stopped.
  for (size_t start = 0; start <= relative.size();) {
    const size_t end = std::min(relative.find('/', start), relative.size());
    reached = relative.substr(0, end);
    const FileDescriptor parent =
        openFolderBeneath(top, relative.substr(0, start > 0 ? start - 1 : 0));
    if (!parent.valid()) return FileDescriptor();
    const std::string name = relative.substr(start, end - start);
    if (::mkdirat(parent.get(), name.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
      return FileDescriptor();
    }
    start = end + 1;
  }
  reached = relative;
  return openFolderBeneath(top, relative);
}

}  // namespace norvel
