/*
 * Puts the package's copies of the changed and missing program files back over an installed
 * folder, each through FileRestore, which copies the package file into a temporary beside the
 * installed one while hashing it and lets it take the file's place only when size and digest
 * match. repairInstallation first removes the temporaries an earlier repair left, then restores
 * each path the check names, checking it against the package's manifest when there is one. A file
 * that fails is recorded with its reason and the rest go on. Files whose recorded digest was
 * unknown have their new digests written back into the installed record afterwards.
 */
#include "install/repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "install/manifest_check.h"
#include "platform/descriptor_io.h"
#include "platform/entry_access.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/file_replace.h"
#include "platform/folder_making.h"
#include "platform/folder_open.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr std::size_t kCopyBytes = 256 * 1024;

// Paths here are relative and use '/': "bin/tools/x.dll" gives "bin/tools", and a bare "x.dll"
// gives "", the top folder itself.
std::string parentOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "" : path.substr(0, cut);
}

std::string nameOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The reason is read from errno right after the open fails, and the error names the package file
// the caller wanted rather than the folder.
FileDescriptor folderBeneath(int top, const std::string& relative, const std::string& shown) {
  FileDescriptor folder = openFolderBeneath(top, relative);
  if (!folder.valid()) throw PathFailure(shown, placeErrorText(errno));
  return folder;
}

// The folder of a file to restore, below the install folder: the folders a missing file's path
// lacks are made again, none through a link nor onto another file system.
FileDescriptor installedFolder(int top, const std::string& relative, const fs::path& shown) {
  // On failure this holds how far the made path got, so the error names the deepest folder reached
  // below the install folder.
  std::string reached;
  FileDescriptor folder = makeFolderBeneath(top, relative, reached);
  if (!folder.valid())
    throw PathFailure((reached.empty() ? shown : shown / reached).string(), placeErrorText(errno));
  return folder;
}

// Copies the open package file into the new temporary file, hashing what it writes.
ManifestEntry copyHashing(int from, int to, const std::string& path, const std::string& shown) {
  std::vector<char> buffer(kCopyBytes);
  Sha256 hash;
  ManifestEntry copied{path, 0, {}};
  // Reads in chunks of kCopyBytes: a 600 KiB file takes reads of 256, 256 and 88 KiB and ends with
  // size 614400. Each chunk is hashed before it is written, so the digest covers exactly the bytes
  // sent to the temporary.
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw PathFailure(shown, errno);
    if (got == 0) break;
    hash.add(buffer.data(), static_cast<size_t>(got));
    if (int error = writeAll(to, buffer.data(), static_cast<size_t>(got)))
      throw PathFailure(shown, error);
    copied.size += static_cast<std::uint64_t>(got);
  }
  copied.digest = hash.finish();
  return copied;
}

// Holds the two open top folders; every open goes through them, so nothing outside either folder
// is read or written.
class FileRestore {
 public:
  FileRestore(int installTop, const fs::path& installFolder, int packageTop,
              const fs::path& packageFolder)
      : installTop_(installTop),
        installFolder_(installFolder),
        packageTop_(packageTop),
        packageFolder_(packageFolder) {}

  // Puts the package's file in place of the installed one, or throws Failure with the reason;
  // gives what it put there.
  ManifestEntry restore(const ManifestEntry& wanted) {
    const std::string parent = parentOf(wanted.path);
    const std::string name = nameOf(wanted.path);
    const std::string packageFile = (packageFolder_ / wanted.path).string();
    FileDescriptor packageParent = folderBeneath(packageTop_, parent, packageFile);
    FileDescriptor from = openForReadingAt(packageParent.get(), name);
    struct stat status {};
    if (!from.valid() || ::fstat(from.get(), &status) != 0) throw PathFailure(packageFile, errno);
    // Only a regular file is copied; a folder or device at the package path is refused with its
    // own reason.
    if (!S_ISREG(status.st_mode)) throw PathFailure(packageFile, "不是普通文件");

    FileDescriptor folder = installedFolder(installTop_, parent, installFolder_);
    const std::string shown = (installFolder_ / wanted.path).string();
    // Only a copy that is byte for byte what was installed takes the file's place.
    ManifestEntry copied;
    Replacement how;
    // The package file's permission and special bits, plus owner write: a 0555 file is created as
    // 0755.
    how.createMode = (status.st_mode & 07777) | S_IWUSR;
    how.bits = how.createMode;
    replaceEntryAt(
        folder.get(), name, how,
        [&](int to) {
          copied = copyHashing(from.get(), to, wanted.path, packageFile);
          // A record with an unknown digest is checked on size alone. The throw out of the writer
          // is what keeps a mismatched copy out of the installed file's place.
          if (copied.size != wanted.size ||
              (copied.digest != wanted.digest && !digestUnknown(wanted)))
            throw Failure(packageDamageMessage(packageFile, kContentDiffers));
        },
        shown);
    return copied;
  }

 private:
  int installTop_;
  fs::path installFolder_;
  int packageTop_;
  fs::path packageFolder_;
};

const ManifestEntry* entryOf(const std::vector<ManifestEntry>& entries, const std::string& path) {
  auto found = std::find_if(entries.begin(), entries.end(),
                            [&](const ManifestEntry& entry) { return entry.path == path; });
  return found == entries.end() ? nullptr : &*found;
}

// Removes what an ended repair left beside the files it was restoring.
void removeLeftovers(int installTop, const InstallationCheck& check, InstallLog& log) {
  // A leftover whose folder cannot be opened or which cannot be removed is passed over silently;
  // only removals are logged.
  for (const std::string& path : check.repairLeftovers) {
    FileDescriptor folder = openFolderBeneath(installTop, parentOf(path));
    if (folder.valid() && removeFileAt(folder.get(), nameOf(path)) == 0)
      log.info("repair: removed the leftover " + path);
  }
}

// Puts the digests of the files restored for ones that were never copied into the record, so that
// the next verify compares them as every other file.
void completeRecord(int installTop, const fs::path& installFolder, const InstallationCheck& check,
                    const std::vector<ManifestEntry>& learned, InstallLog& log) {
  // The written record holds only this kind's section, the checked record with each learned entry
  // put in place of the one with its path.
  Manifest record;
  std::vector<ManifestEntry>& entries = record.kinds[kindFolderName(check.kind)];
  entries = check.record;
  for (ManifestEntry& entry : entries) {
    if (const ManifestEntry* found = entryOf(learned, entry.path)) entry = *found;
  }
  const std::string shown = (installFolder / kInstalledManifestName).string();
  try {
    replaceFileAt(installTop, kInstalledManifestName, manifestText(record), FileAccess::FollowUmask,
                  shown);
    log.info("repair: the record of what was installed now holds the restored files' digests");
  } catch (const Failure& failure) {
    // A record that cannot be written is logged, not thrown, so the files already restored still
    // count as restored.
    log.error(std::string("repair: record not completed: ") + failure.what());
  }
}

}  // namespace

RepairOutcome repairInstallation(int installTop, const fs::path& installFolder,
                                 const InstallationCheck& check, const RepairSource& source,
                                 InstallLog& log) {
  FileDescriptor packageTop = openNamedFolder(source.kindFolder);
  if (!packageTop.valid()) throw PathFailure(source.kindFolder.string(), errno);
  removeLeftovers(installTop, check, log);
  FileRestore files(installTop, installFolder, packageTop.get(), source.kindFolder);
  RepairOutcome outcome;
  std::vector<ManifestEntry> learned;
  for (const std::string& path : check.toRestore()) {
    ManifestEntry wanted = *entryOf(check.record, path);
    try {
      const ManifestEntry* listed =
          source.manifest != nullptr ? entryOf(*source.manifest, path) : nullptr;
      // With a manifest, its entry must exist and agree in size, and in digest unless the record's
      // digest is unknown; a mismatch fails only this file.
      if (source.manifest != nullptr &&
          (listed == nullptr || listed->size != wanted.size ||
           (listed->digest != wanted.digest && !digestUnknown(wanted))))
        throw Failure(kPackageHoldsAnother);
      // The manifest's entry then becomes what the copy must match, so a record with an unknown
      // digest is still checked against the manifest's digest.
      if (listed != nullptr) wanted = *listed;
      const ManifestEntry restored = files.restore(wanted);
      // The digest learned from the copy is kept only for files the record listed without one.
      if (digestUnknown(*entryOf(check.record, path))) learned.push_back(restored);
      outcome.restored.push_back(path);
      log.info("repair: restored " + path);
    } catch (const Failure& failure) {
      outcome.failed.push_back({path, failure.what()});
      log.error("repair: not restored " + path + ": " + failure.what());
    }
  }
  if (!learned.empty()) completeRecord(installTop, installFolder, check, learned, log);
  return outcome;
}

}  // namespace norvel
