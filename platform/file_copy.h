#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_descriptor.h"

namespace norvel {

// Called between the chunks of a long copy, so that the caller can do other work meanwhile (the
// window answers its events there). It may throw to abandon the copy; the partial file is removed.
using BetweenChunks = std::function<void()>;

// How much a copy moves between two calls of BetweenChunks: callers that show how far a large
// file has got count the calls.
inline constexpr std::uint64_t kCopyChunkBytes = std::uint64_t{1} << 20;

// Copies the ordinary file open as in (whose path is source) to a new file: the entry name of the
// open folder folderFd, whose full path is destination. Holes stay holes; the copy has the
// source's permission bits and the owner's write bit, less what the caller's umask takes away.
// Gives false, having written nothing, when anything stands at the name already (a link is never
// followed). A copy that fails part way, or that betweenChunks abandons by throwing, is removed.
// Throws Failure naming the file; a source that is no ordinary file (a pipe, a device) is refused
// before it is read.
bool copyToNewFileAt(int in, const std::filesystem::path& source, int folderFd,
                     const std::string& name, const std::filesystem::path& destination,
                     const BetweenChunks& betweenChunks);

// The same over whatever stands at the name: the copy replaces it whole (replaceEntryAt), so a
// link there is replaced rather than written through and a failed copy leaves the old file.
void copyOverEntryAt(int in, const std::filesystem::path& source, int folderFd,
                     const std::string& name, const std::filesystem::path& destination,
                     const BetweenChunks& betweenChunks);

// The folders a copy of many files keeps open from one file to the next (see FileCopy): the
// source's and the destination's, each with the path the caller named it by.
struct CopyFolders {
  struct Open {
    std::string path;
    std::filesystem::path native;
    FileDescriptor descriptor{-1};
  };
  Open source;
  Open destination;
};

}  // namespace norvel
