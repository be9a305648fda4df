#pragma once

namespace norvel {

// Puts on the disk everything written below the open folder: every file's content, every
// folder's entries, the folder itself. What the folder holds then survives a power cut once a
// rename makes it visible under its final name. Gives 0, or the errno of the first flush that
// failed.
int flushFolderTree(int folderFd);

// Flushes the open folder's own entries (a rename, a new or removed name inside it). Gives 0, or
// the errno.
int flushFolder(int folderFd);

}  // namespace norvel
