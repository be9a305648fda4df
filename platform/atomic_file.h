#pragma once

#include <filesystem>
#include <string>

namespace norvel {

// Replaces the file's whole content so that a crash never leaves it half written: the bytes go to
// a temporary file beside it, are flushed to disk, and the temporary file is renamed over it. An
// existing file keeps its permission bits; a new one gets rw-r--r--. The folder must exist.
// Throws Failure naming the file when any part of it cannot be done; the old content then stays.
// Temporary files that an earlier replacement of the same file left behind are removed.
void replaceFileAtomically(const std::filesystem::path& file, const std::string& bytes);

// Reads the file's whole content. Returns false when the file does not exist (or a folder on the
// way to it is not a folder); throws Failure naming the file for any other error.
bool readFileIfPresent(const std::filesystem::path& file, std::string& bytes);

}  // namespace norvel
