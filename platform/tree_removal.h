#pragma once

#include <filesystem>
#include <string>

namespace norvel {

// Removes everything inside the open folder the way a careful rm -r does: each folder is held
// open while its entries go, a link is removed and never followed, and a mount point (another
// file system, or a bind mount of a folder of the same one) is left alone and reported. Hidden
// entries of the top folder go last. shown is the folder's path as a person reads it. Throws
// Failure naming the entry that could not be removed.
void removeContentsAt(int folderFd, const std::filesystem::path& shown);

// Removes the entry name of the open folder parentFd, a folder with everything inside it, by the
// same rules. A name that is not there is no failure.
void removeEntryAt(int parentFd, const std::string& name, const std::filesystem::path& shown);

}  // namespace norvel
