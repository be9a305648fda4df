#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/failure.h"

namespace norvel {

// Reads the file's whole content, as readOrdinaryFile does: a pipe, a device or a folder at the
// name throws NotOrdinaryFile at once instead of being waited on. Throws Failure naming the file
// when it cannot be opened or read.
std::string readWholeFile(const std::filesystem::path& file);

// The reason given with the file's name when a path names something other than an ordinary file.
inline constexpr const char kNotOrdinaryFile[] = "不是普通文件";

// What reading an ordinary file raises when the path names something else (a folder, a pipe, a
// device).
class NotOrdinaryFile : public PathFailure {
 public:
  using PathFailure::PathFailure;
};

// No limit to the size of a file read.
inline constexpr std::uint64_t kNoSizeLimit = ~std::uint64_t{0};

// The reason given for a file larger than its reader takes: "文件过大（超过 <n> KB），不予读取".
inline constexpr const char kFileTooLargeStart[] = "文件过大（超过 ";
inline constexpr const char kFileTooLargeEnd[] = " KB），不予读取";

// What reading a file larger than its reader takes raises.
class FileTooLarge : public PathFailure {
 public:
  using PathFailure::PathFailure;
};

// Reads an ordinary file's whole content without ever waiting: anything but an ordinary file
// throws NotOrdinaryFile at once, and no device is opened. A file larger than limit bytes throws
// FileTooLarge (kFileTooLargeStart …) before it is read. Throws Failure naming the file for any
// other error.
std::string readOrdinaryFile(const std::filesystem::path& file, std::uint64_t limit = kNoSizeLimit);

// Reads the file's whole content, as readWholeFile does. Returns false when the file does not
// exist (or a folder on the way to it is not a folder); throws Failure naming the file for any
// other error (NotOrdinaryFile for a pipe, a device or a folder).
bool readFileIfPresent(const std::filesystem::path& file, std::string& bytes);

// How a file is written: replaced whole (readable as the caller's umask allows, or by its owner
// alone, for files that hold secrets or personal data), added to at its end, or made new in an
// installation not finished yet: the staging folder, or the install folder while its
// unfinished-run mark stands. Such a file is not flushed: until the mark goes, a crash leaves a
// folder that the next run replaces whole.
enum class WriteMode { Replace, ReplaceOwnerOnly, Append, CreateUnfinished };

// Writes the bytes to the file, never through a link standing at its name. Replace creates or
// empties the file; Append creates a missing one. A new file gets the bits the caller's umask
// allows. Throws Failure naming the file when it cannot be written.
void writeWholeFile(const std::filesystem::path& file, const std::string& bytes, WriteMode mode);

// Replaces the file's whole content so that a crash never leaves it half written: the bytes go to
// a temporary file beside it, are flushed to disk, and the temporary file is renamed over it (see
// replaceFileAt): a link at its name is replaced, never written through. An existing file keeps
// its permission bits; a new one gets the bits the caller's umask allows. The folder must exist.
// Throws Failure naming the file when any part of it cannot be done; the old content then stays.
// Temporary files that an earlier replacement of the same file left behind are removed.
void replaceFileAtomically(const std::filesystem::path& file, const std::string& bytes);

}  // namespace norvel
