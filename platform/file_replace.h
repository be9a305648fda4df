#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace norvel {

// Who may read a file the program writes.
enum class FileAccess {
  // As the caller's umask allows; a file that is replaced keeps its permission bits.
  FollowUmask,
  // The owner alone (rw-------), whatever the umask and the old file: for files that hold
  // secrets or personal data.
  OwnerOnly,
};

// Fills a new file open for writing as fd; throws Failure when it cannot.
using FillFile = std::function<void(int fd)>;

// How a new file takes an old one's place.
struct Replacement {
  // The bits the new file is created with, less what the umask takes away.
  mode_t createMode = 0666;
  // The bits it is given afterwards whatever the umask, when any.
  std::optional<mode_t> bits;
  // Flushed to the disk, the file and then the rename, before the replacement returns: the new
  // file outlives a power cut. An unflushed one lies in a folder that is flushed whole later.
  bool flushed = true;
};

// The one way a file is replaced: the new content goes to a new hidden temporary file beside the
// entry name of the open folder folderFd (created with O_EXCL and O_NOFOLLOW, named
// ".<name>.norvel-new-" and eight random letters, so that nothing reading the folder takes it for
// an entry), fill writes it, and it is renamed over the name: a reader sees the old file or the
// new one, never half of one, and a link standing at the name is replaced, never written through.
// Temporary files that an earlier replacement of the same name left behind are removed first.
// Throws Failure beginning with shown (the file as the caller names it); the old file then stays,
// and the temporary file is removed, also when fill throws.
void replaceEntryAt(int folderFd, const std::string& name, const Replacement& how,
                    const FillFile& fill, const std::string& shown);

// Replaces the entry name of the open folder folderFd with a file holding bytes (replaceEntryAt,
// flushed). A file that already holds exactly these bytes (and, for OwnerOnly, the owner's bits
// alone) is left as it is. A replaced ordinary file keeps its bits under FollowUmask.
void replaceFileAt(int folderFd, const std::string& name, const std::string& bytes,
                   FileAccess access, const std::string& shown);

// True when name is a temporary file of a replacement (one a killed process may leave).
bool isReplacementTemporary(const std::string& name);

}  // namespace norvel
