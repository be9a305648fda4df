#include "platform/case_folded_listings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_descriptor.h"
#include "platform/folder_listing.h"
#include "platform/text_encoding.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

fs::path CaseFoldedListings::resolve(const fs::path& root, const std::vector<std::string>& parts) {
  // The longest leading run of parts that exists exactly needs no folder to be read.
  size_t exact = parts.size();
  fs::path native = root;
  for (const auto& part : parts) native /= part;
  struct stat status {};
  bool found = false;
  while (exact > 0 && !(found = ::lstat(native.c_str(), &status) == 0)) {
    native = native.parent_path();
    --exact;
  }
  size_t next = exact;
  // The folder found last was just looked at: its change time serves the first folder read.
  const timespec* changed = found && S_ISDIR(status.st_mode) ? &status.st_mtim : nullptr;
  for (; next < parts.size(); ++next) {
    std::optional<std::string> entry = entryIgnoringCase(native, parts[next], changed);
    changed = nullptr;
    if (!entry) break;
    native /= *entry;
  }
  for (; next < parts.size(); ++next) native /= parts[next];
  return native;
}

// The folder's entries by their names folded to lower case, each to the first in byte order of
// the entries that fold to it.
void CaseFoldedListings::readListing(const fs::path& folder, Listing& listing) {
  listing.byFoldedName.clear();
  FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<FolderEntry> entries;
  if (!descriptor.valid() || listFolder(descriptor.get(), entries) != 0) return;
  for (const auto& entry : entries) addToListing(listing, entry.name);
}

void CaseFoldedListings::addToListing(Listing& listing, const std::string& name) {
  auto [known, added] = listing.byFoldedName.try_emplace(lowerAscii(name), name);
  if (!added && name < known->second) known->second = name;
}

CaseFoldedListings::Listing& CaseFoldedListings::currentListing(const fs::path& folder,
                                                                const timespec& changed) {
  auto [listing, added] = listings_.try_emplace(folder.string());
  if (added || !sameTime(listing->second.changed, changed)) {
    listing->second.changed = changed;
    listing->second.filledByProgram = false;
    readListing(folder, listing->second);
  }
  return listing->second;
}

std::optional<std::string> CaseFoldedListings::entryIgnoringCase(const fs::path& folder,
                                                                 const std::string& part,
                                                                 const timespec* changed) {
  struct stat status {};
  if (changed == nullptr) {
    if (::stat(folder.c_str(), &status) != 0) return std::nullopt;
    changed = &status.st_mtim;
  }
  const Listing& listing = currentListing(folder, *changed);
  auto found = listing.byFoldedName.find(lowerAscii(part));
  if (found == listing.byFoldedName.end()) return std::nullopt;
  return found->second;
}

// The folder's remembered listing gains the new entry, and the folder's change time after it was
// made, which fstatat reads (at, path, flags); a folder that can no longer be looked at is
// forgotten.
void CaseFoldedListings::noteEntry(const fs::path& folder, int at, const char* path, int flags,
                                   const std::string& name) {
  auto listing = listings_.find(folder.string());
  if (listing == listings_.end()) return;
  struct stat status {};
  if (::fstatat(at, path, &status, flags) != 0) {
    listings_.erase(listing);
    return;
  }
  addToListing(listing->second, name);
  listing->second.changed = status.st_mtim;
}

void CaseFoldedListings::noteCreated(const fs::path& native) {
  const fs::path folder = native.parent_path();
  noteEntry(folder, AT_FDCWD, folder.c_str(), 0, native.filename().string());
}

CaseFoldedListings::Listing* CaseFoldedListings::listingFilledByProgram(const fs::path& folder) {
  auto known = listings_.find(folder.string());
  return known != listings_.end() && known->second.filledByProgram ? &known->second : nullptr;
}

void CaseFoldedListings::noteFolderMade(const fs::path& native) {
  noteCreated(native);
  Listing& made = listings_[native.string()];
  made = {};
  made.filledByProgram = true;
}

bool CaseFoldedListings::nameIsFreeIn(const fs::path& folder, int folderFd,
                                      const std::string& name) {
  // A folder the program made and fills holds what it noted; one removed meanwhile refuses the
  // new file when it is created.
  if (const Listing* filled = listingFilledByProgram(folder)) {
    return !filled->byFoldedName.contains(lowerAscii(name));
  }
  struct stat status {};
  // A folder removed while it was held open takes no new file.
  if (::fstat(folderFd, &status) != 0 || status.st_nlink == 0) return false;
  const Listing& listing = currentListing(folder, status.st_mtim);
  return !listing.byFoldedName.contains(lowerAscii(name));
}

void CaseFoldedListings::noteCreatedIn(const fs::path& folder, int folderFd,
                                       const std::string& name) {
  if (Listing* filled = listingFilledByProgram(folder)) {
    addToListing(*filled, name);
    return;
  }
  noteEntry(folder, folderFd, "", AT_EMPTY_PATH, name);
}

}  // namespace norvel
