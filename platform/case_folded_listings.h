#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace norvel {

// Finds the components of a path as Wine finds them, without regard to ASCII letter case, and
// remembers what it read of each folder. A run resolves thousands of paths, most of them new files
// in a few folders: a folder's listing is read once and kept while the folder's change time stays,
// and the program's own new entries are added to it as they are made, so that a file made costs no
// further reading of its folder.
class CaseFoldedListings {
 public:
  // The native path of the parts below root: each existing component found without regard to
  // letter case (an exact match wins; among several others the first in byte order), the missing
  // ones as typed.
  std::filesystem::path resolve(const std::filesystem::path& root,
                                const std::vector<std::string>& parts);

  // The program has just made this native file or folder: the listing of its folder, if
  // remembered, gains it without reading the folder again.
  void noteCreated(const std::filesystem::path& native);

  // The same for a folder the program has just made and will fill itself: the new folder is
  // known to be empty, and what is made in it through nameIsFreeIn and noteCreatedIn is kept
  // without looking at the folder again.
  void noteFolderMade(const std::filesystem::path& native);

  // True when the folder (native path folder, held open as folderFd) has no entry that equals the
  // name but for ASCII letter case, the name itself included; false for a folder removed since it
  // was opened.
  bool nameIsFreeIn(const std::filesystem::path& folder, int folderFd, const std::string& name);
  // The name has just been made in the folder held open as folderFd.
  void noteCreatedIn(const std::filesystem::path& folder, int folderFd, const std::string& name);

 private:
  struct Listing {
    timespec changed{};
    std::unordered_map<std::string, std::string> byFoldedName;
    // A folder the program made and fills: its entries are the ones noted, whatever its time.
    bool filledByProgram = false;
  };
  // The entry of the folder whose name equals the part but for ASCII letter case; the folder's
  // change time when the caller has just read it.
  std::optional<std::string> entryIgnoringCase(const std::filesystem::path& folder,
                                               const std::string& part, const timespec* changed);
  // The folder's remembered listing, read again unless it was read at this change time.
  Listing& currentListing(const std::filesystem::path& folder, const timespec& changed);
  // The listing of a folder the program made and fills, or nothing for any other folder.
  Listing* listingFilledByProgram(const std::filesystem::path& folder);
  static void readListing(const std::filesystem::path& folder, Listing& listing);
  void noteEntry(const std::filesystem::path& folder, int at, const char* path, int flags,
                 const std::string& name);
  static void addToListing(Listing& listing, const std::string& name);

  std::unordered_map<std::string, Listing> listings_;
};

}  // namespace norvel
