/*
 * Compares an installed folder with the manifest kept there at install time; reading that record
 * also yields the kind. Every entry below the open folder descriptor is walked, and regular files
 * are matched to record entries by binary search, each match marked as seen. Unseen entries become
 * missing afterwards. The differences are split into program and data lists by the kind and sorted
 * by path, and toRestore gives the program paths a repair rewrites.
 */
#include "install/verify.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "install/startup.h"
#include "platform/descriptor_io.h"
#include "platform/entry_access.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The kept record and the kind it names.
std::vector<ManifestEntry> readRecord(int folderFd, const fs::path& folder,
                                      InstallationKind& kind) {
  FileDescriptor file = openForReadingAt(folderFd, kInstalledManifestName);
  std::string text;
  // An absent or unreadable manifest gives plain kNoRecord, while a manifest that does not parse
  // adds its path and the parser's reason.
  if (!file.valid() || readAll(file.get(), text) != 0) throw Failure(kNoRecord);
  Manifest record;
  try {
    record = parseManifest(text);
  } catch (const Failure& failure) {
    throw Failure(std::string(kNoRecord) + kReasonSeparator +
                  (folder / kInstalledManifestName).string() + ": " + failure.what());
  }
  // Server is tried first, so a record with both sections counts as a server installation, and one
  // with neither counts as no record.
  for (InstallationKind candidate : {InstallationKind::Server, InstallationKind::Client}) {
    if (const auto* section = record.section(kindFolderName(candidate))) {
      kind = candidate;
      return *section;
    }
  }
  throw Failure(kNoRecord);
}

void addDifference(InstallationCheck& check, const std::string& path, FileChange change) {
  (isDataFile(check.kind, path) ? check.data : check.program).push_back({path, change});
}

const ManifestEntry* recorded(const std::vector<ManifestEntry>& record, const std::string& path) {
  // lower_bound assumes the record is sorted by path.
  auto found =
      std::lower_bound(record.begin(), record.end(), path,
                       [](const ManifestEntry& e, const std::string& p) { return e.path < p; });
  return found != record.end() && found->path == path ? &*found : nullptr;
}

// Whether the file holds what was recorded: its size is compared first, so that a file whose size
// already shows the change is never read. A file that cannot be read any more is not what was
// installed either.
bool sameAsRecorded(const TreeFile& file, const ManifestEntry& wanted, const fs::path& folder) {
  struct stat info {};
  // This stats the entry itself, not a link target. For example, with 4096 bytes recorded and 4000
  // found, the file is changed without being hashed.
  if (::fstatat(file.folderFd, file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      static_cast<std::uint64_t>(info.st_size) != wanted.size) {
    return false;
  }
  try {
    const ManifestEntry found =
        hashFileAt(file.folderFd, file.name, file.path, (folder / file.path).string());
    return found.size == wanted.size && found.digest == wanted.digest;
  } catch (const PathFailure&) {
    return false;
  }
}

}  // namespace

std::string repairTemporaryName(const std::string& name) {
  // For example, "app.exe" becomes ".app.exe.norvel-repair".
  return "." + name + kRepairSuffix;
}

std::vector<std::string> InstallationCheck::toRestore() const {
  std::vector<std::string> paths;
  for (const FileDifference& difference : program) {
    // Added files have no recorded content, so only Changed and Missing paths are returned.
    if (difference.change != FileChange::Added) paths.push_back(difference.path);
  }
  return paths;
}

InstallationCheck checkInstallation(int top, const fs::path& installFolder) {
  InstallationCheck check;
  check.record = readRecord(top, installFolder, check.kind);
  std::vector<bool> seen(check.record.size(), false);
  visitTreeFiles(top, installFolder,
                 [&](const TreeFile& file) {
                   // Any entry that is not a regular file counts as added, whether it is hidden or
                   // not.
                   if (file.type != fs::file_type::regular) {
                     return addDifference(check, file.path, FileChange::Added);
                   }
                   // Hidden regular files are never matched. Those ending in kRepairSuffix are
                   // leftovers, and the rest are ignored.
                   if (file.hidden) {
                     if (endsWith(file.name, kRepairSuffix))
                       check.repairLeftovers.push_back(file.path);
                     return;
                   }
                   const ManifestEntry* wanted = recorded(check.record, file.path);
                   if (wanted == nullptr) return addDifference(check, file.path, FileChange::Added);
                   // The pointer difference is the entry's index in the record; marking it seen
                   // keeps it from being reported missing.
                   seen[static_cast<size_t>(wanted - check.record.data())] = true;
                   ++check.filesChecked;
                   if (!sameAsRecorded(file, *wanted, installFolder))
                     addDifference(check, file.path, FileChange::Changed);
                 },
                 {.withHidden = true, .withOthers = true});
  for (size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i]) addDifference(check, check.record[i].path, FileChange::Missing);
  }
  auto byPath = [](const FileDifference& a, const FileDifference& b) { return a.path < b.path; };
  // Sorting merges the walk's order with the missing entries appended after it.
  std::sort(check.program.begin(), check.program.end(), byPath);
  std::sort(check.data.begin(), check.data.end(), byPath);
  return check;
}

}  // namespace norvel
