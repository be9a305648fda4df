#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/case_folded_listings.h"
// The map's callers show its paths in Windows form, with these helpers.
#include "platform/windows_path.h"

namespace norvel {

// Turns Windows-form paths (c:\NorvelFile, C:/x) into native ones through a drive prefix laid out
// the way Wine lays it out: <prefix>/dosdevices/<letter>: is a link to the drive's top folder
// (c: -> ../drive_c, z: -> /). Texts shown or written keep their Windows form; only at the
// file-system boundary is a path turned native.
class DriveMap {
 public:
  explicit DriveMap(std::filesystem::path prefix);

  // The prefix named by NORVEL_PREFIX, else WINEPREFIX, else ~/.wine.
  static std::filesystem::path defaultPrefix();

  const std::filesystem::path& prefix() const { return prefix_; }

  // Creates what the prefix lacks of drive_c/, dosdevices/c: and dosdevices/z:, as Wine does.
  // Throws Failure when it cannot.
  void ensureLayout() const;

  // The drive letters that have an entry in dosdevices, lower case, in letter order ("c:", "z:"),
  // with c: and z: always among them: a prefix is read as laid out before it is made (see
  // driveRoot).
  std::vector<std::string> drives() const;

  // The native path of a Windows-form or native path. "\" and "/" both separate; the drive letter
  // may be in either case; ".." never climbs above the drive's top; a path beginning with "/" is
  // native already and only has its "\" turned into "/". Below a drive's top, each existing
  // component is found as Wine finds it, without regard to letter case (an exact match wins;
  // among several others the first in byte order); missing ones are taken as typed. Throws
  // Failure for a drive letter without an entry ("没有这个驱动器"), and for a relative path.
  std::filesystem::path toNative(const std::string& windowsPath) const;

  // The native folder that a drive's top stands for ("c:" -> <prefix>/drive_c, resolved). A
  // drive's link is resolved once and remembered: a run resolves thousands of paths on one drive.
  // Where c: or z: has no entry yet (a prefix not made, which only a run that goes ahead makes)
  // it stands for what ensureLayout would make it, <prefix>/drive_c or /, so that the checks
  // before and a look at what is installed read the prefix without making it.
  std::filesystem::path driveRoot(const std::string& drive) const;

  // The Windows form of a native folder that lies on the given drive: "c:\" for the drive's
  // top, "c:\Soft\Sub" below it. Throws Failure when the folder is not on that drive.
  std::string toWindows(const std::string& drive, const std::filesystem::path& nativeFolder) const;

  // Tells the map that the program has just made this native file or folder, so that what it
  // remembers of the folder's entries stays current without reading the folder again.
  void noteCreated(const std::filesystem::path& native) const;

  // The same for a folder the program has just made and will fill itself: the new folder is
  // known to be empty, and what is made in it through nameIsFreeIn and noteCreatedIn is kept
  // without looking at the folder again (two fewer system calls for each file of a package).
  void noteFolderMade(const std::filesystem::path& native) const;

  // The same two for a folder the caller holds open (native path folder, descriptor folderFd),
  // so that a run making thousands of files in one folder never walks the whole path again.
  // nameIsFreeIn is true when the folder has no entry that equals the name but for ASCII letter
  // case, the name itself included: a new file made there as typed is where Wine looks for it.
  // It is false for a folder removed since it was opened.
  bool nameIsFreeIn(const std::filesystem::path& folder, int folderFd,
                    const std::string& name) const;
  void noteCreatedIn(const std::filesystem::path& folder, int folderFd,
                     const std::string& name) const;

 private:
  std::filesystem::path prefix_;
  mutable std::map<std::string, std::filesystem::path> resolvedRoots_;
  mutable CaseFoldedListings listings_;
};

}  // namespace norvel
