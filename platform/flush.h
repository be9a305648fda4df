#pragma once

#include <functional>

namespace norvel {

// Puts on the disk everything written below the open folder: every file's content, every
// folder's entries, the folder itself. What the folder holds then survives a power cut once a
// rename makes it visible under its final name. Gives 0, or the errno of the first flush that
// failed.
int flushFolderTree(int folderFd);

// Flushes the open folder's own entries (a rename, a new or removed name inside it). Gives 0, or
// the errno.
int flushFolder(int folderFd);

// Asks the kernel to begin writing the file's changed pages to the disk now, without waiting for
// them: a flush of the whole file system later finds less left to write. Only a hint; a file
// system that cannot take it is left to write when it will.
void startWriteback(int fd);

// Runs a flush (one of the above) on a thread of its own while keepAnswering is called every few
// milliseconds, so that a window keeps answering however long the disk takes: a syncfs waits for
// everything written to the file system, other programs' writes too, which on a busy machine can
// take seconds. Gives the flush's result. When keepAnswering throws, the flush is waited for
// before the exception goes on.
int flushAnswering(const std::function<int()>& flush, const std::function<void()>& keepAnswering);

}  // namespace norvel
