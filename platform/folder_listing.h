#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace norvel {

// One entry of a folder: its name and its own type (a link is a link, never what it points to).
struct FolderEntry {
  std::string name;
  std::filesystem::file_type type;
  // The size of an ordinary file where the reader looked at it (FileSystem::readFolder), else 0.
  std::uint64_t bytes = 0;
};

// The one folder reader: the entries of the folder open as folderFd, "." and ".." left out, in
// name order. The types come from the listing itself where the file system gives them (no stat
// per entry), else from fstatat without following a link. Gives 0, or the errno of the failure.
int listFolder(int folderFd, std::vector<FolderEntry>& entries);

// The same for a folder named by its path. Throws Failure naming the folder.
std::vector<FolderEntry> listFolder(const std::filesystem::path& folder);

// True for a name that a listing of files leaves out: one beginning with ".".
bool isHidden(const std::string& name);

}  // namespace norvel
