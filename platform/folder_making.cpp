#include "platform/folder_making.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/failure.h"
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
    made = ::mkdir(reached.c_str(), kNewFolderMode) == 0;
    if (!made && errno != EEXIST) {
      error.assign(errno, std::generic_category());
      return false;
    }
  }
  struct stat info {};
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

}  // namespace norvel
