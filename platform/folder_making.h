#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_descriptor.h"

namespace norvel {

// The mode of every folder the program makes, before the umask: only its owner may change it.
// Under a umask such as 002 or 000 a folder the program made could otherwise be changed by others,
// and the program's own checks would refuse it.
inline constexpr mode_t kNewFolderMode = 0755;

// Makes the folder and every missing folder on the way to it, each with kNewFolderMode, as
// mkdir -p does. True when the folder itself was made; error set (and false) when a folder cannot
// be made or what stands at the path is no folder.
bool makeFolderPath(const std::filesystem::path& folder, std::error_code& error);

// Makes the folder and every missing folder on the way to it (as makeFolderPath does), but only
// in a place that the caller or root alone controls: the nearest folder on the way that is
// already there, and every folder above it, are checked first (folderOthersMayChange), so that
// nothing is made in another user's folder (root with that user's HOME, say) before a refusal.
// Throws PathFailure beginning with shown: "文件夹 … 可被其他用户修改" or the system's reason.
void makeOwnFolderPath(const std::filesystem::path& folder, const std::string& shown);

// Opens the folder at relative (parts separated by "/") below the open folder top as
// openFolderBeneath does (no link anywhere on the way, never above top, never onto another file
// system), first making the folders it lacks, one at a time, each with kNewFolderMode in its
// parent opened the same way. An invalid descriptor with errno set when it cannot; reached is then
// the part of relative where it stopped (relative itself once every folder is there).
FileDescriptor makeFolderBeneath(int top, const std::string& relative, std::string& reached);

}  // namespace norvel
