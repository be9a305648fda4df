#include "platform/folder_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/system_folders.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kOthersMayChangeStart[] = "文件夹 ";
constexpr const char kOthersMayChangeEnd[] = " 可被其他用户修改";

}  // namespace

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

}  // namespace norvel
