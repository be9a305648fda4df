#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_descriptor.h"

namespace norvel {

// A folder path walked from "/" one name at a time, as only the caller and root may shape it:
// every folder on the way (each folder a link sits in, and each folder the link leads through)
// belongs to the caller or root, and nobody else may write it unless it is sticky. A link is
// judged by the folder it sits in, never by where it points; in a sticky folder it must also be
// the caller's or root's. Each step is taken through the descriptor of the folder before it, so
// a folder exchanged for a link during the walk cannot lead it elsewhere.
struct TrustedWalk {
  FileDescriptor folder;            // the deepest folder reached, open; invalid when refused
  std::filesystem::path reached;    // its path as reached, every link replaced by where it leads
  std::filesystem::path untrusted;  // the first folder (or link) someone else controls
  std::filesystem::path missing;    // the part below reached that is not there; empty when none
  int error = 0;                    // the walk stopped on this errno (a file on the way, ELOOP)

  // The whole path is there, open, and only the caller and root control it.
  bool whole() const { return folder.valid() && untrusted.empty() && missing.empty() && !error; }
};

// Walks path (relative paths start at the working folder) as TrustedWalk says. Stops at the first
// part that is not there (missing), at the first folder someone else controls (untrusted) or at
// another failure (error).
TrustedWalk walkTrusted(const std::filesystem::path& path);

// Whether someone other than the caller and root controls the open folder itself: its owner is
// another user, or others may write it and it is not sticky.
bool othersControl(int folderFd);

// The first folder on the way to path that someone other than the caller and root controls, as
// walkTrusted judges it, where the walk reached it; nothing when there is none. Such a folder
// lets another user swap what lies below it.
std::optional<std::filesystem::path> folderOthersMayChange(const std::filesystem::path& path);

// The reason a folder that folderOthersMayChange found is refused: "文件夹 <folder>
// 可被其他用户修改" with the folder as given.
std::string othersMayChangeReason(const std::string& folder);

}  // namespace norvel
