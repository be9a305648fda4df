#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norvel {

class FileSystem;

// The places of one run that an install folder must neither be nor hold, as the run really has
// them (native paths, resolved or not).
struct RunPlaces {
  std::filesystem::path packageFolder;                // the program's own folder
  std::vector<std::filesystem::path> packageFolders;  // the kinds' package folders inside it
  std::filesystem::path prefix;                       // the drive prefix
  std::filesystem::path driveC;                       // the folder that c:\ stands for
  std::vector<std::filesystem::path> driveTops;       // every drive's top folder
  std::filesystem::path logFolder;
  std::filesystem::path lockFolder;
  std::filesystem::path autostartFolder;
  // Every user's home, /home and /root; when not given, read from the user database the first
  // time a decision needs them.
  std::optional<std::vector<std::filesystem::path>> homeFolders;
};

// The places of a run from what it is given: the package folder as the run names it (Windows or
// native form), the drive prefix, and the log, lock and autostart folders.
RunPlaces placesOf(const FileSystem& files, const std::string& programFolder,
                   const std::filesystem::path& prefix, const std::filesystem::path& logFolder,
                   const std::filesystem::path& lockFolder,
                   const std::filesystem::path& autostartFolder);

// Decides whether a folder may be emptied and filled by an installation. Refused, after links and
// ".." are resolved: the run's own places and every folder that holds one of them; everything
// inside the package folders and inside c:\windows; the drives' tops; "/" and everything inside
// the system's own top-level folders; the prefix's folders that are not on c:. Allowed: any
// other folder on c:, and elsewhere the folders inside /opt, /srv, /mnt, /media, /tmp or a home
// folder. Anything else is refused. A folder that is not there holds nothing to lose: whether it
// is or holds a home is asked only of a folder that exists (reading every user's home means
// loading the user database's modules, a good part of what a small installation costs).
class ProtectedPlaces {
 public:
  explicit ProtectedPlaces(const RunPlaces& places);

  // True when the native folder may be used as an install folder.
  bool allow(const std::filesystem::path& folder) const;

 private:
  bool isHeldPlaceOrHoldsOne(const std::filesystem::path& folder) const;
  bool isOrHoldsAHome(const std::filesystem::path& folder) const;
  const std::vector<std::filesystem::path>& homes() const;
  bool isInsideAWholePlace(const std::filesystem::path& folder) const;
  bool isInsideWindowsFolder(const std::filesystem::path& folder) const;
  bool isOrdinaryPlace(const std::filesystem::path& folder) const;

  std::vector<std::filesystem::path> held_;   // refused with every folder that holds one
  std::vector<std::filesystem::path> whole_;  // refused with everything inside
  std::vector<std::filesystem::path> tops_;   // refused themselves
  // Refused with every folder that holds one; their insides are ordinary places. Resolved when
  // first needed.
  std::optional<std::vector<std::filesystem::path>> givenHomes_;
  mutable std::optional<std::vector<std::filesystem::path>> homes_;
  std::filesystem::path driveC_;
  std::filesystem::path prefix_;
};

}  // namespace norvel
