#include "install/verify.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "install/startup.h"
#include "platform/descriptor_io.h"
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
  FileDescriptor file(
      ::openat(folderFd, kInstalledManifestName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  std::string text;
  if (!file.valid() || readAll(file.get(), text) != 0) throw Failure(kNoRecord);
  Manifest record;
  try {
    record = parseManifest(text);
  } catch (const Failure& failure) {
    throw Failure(std::string(kNoRecord) + kReasonSeparator +
                  (folder / kInstalledManifestName).string() + ": " + failure.what());
  }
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
  auto found =
      std::lower_bound(record.begin(), record.end(), path,
                       [](const ManifestEntry& e, const std::string& p) { return e.path < p; });
  return found != record.end() && found->path == path ? &*found : nullptr;
}

}  // namespace

std::string repairTemporaryName(const std::string& name) {
  return "." + name + kRepairSuffix;
}

std::vector<std::string> InstallationCheck::toRestore() const {
  std::vector<std::string> paths;
  for (const FileDifference& difference : program) {
    if (difference.change != FileChange::Added) paths.push_back(difference.path);
  }
  return paths;
}

InstallationCheck checkInstallation(const fs::path& installFolder) {
  FileDescriptor top(::open(installFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid()) throw PathFailure(installFolder.string(), errno);
  InstallationCheck check;
  check.record = readRecord(top.get(), installFolder, check.kind);
  std::vector<bool> seen(check.record.size(), false);
  visitTreeFiles(
      top.get(), installFolder,
      [&](const TreeFile& file) {
        if (file.hidden) {
          if (endsWith(file.name, kRepairSuffix)) check.repairLeftovers.push_back(file.path);
          return;
        }
        const ManifestEntry* wanted = recorded(check.record, file.path);
        if (wanted == nullptr) return addDifference(check, file.path, FileChange::Added);
        seen[static_cast<size_t>(wanted - check.record.data())] = true;
        ++check.filesChecked;
        // A file that cannot be read any more is not what was installed either.
        bool same = false;
        try {
          const ManifestEntry found =
              hashFileAt(file.folderFd, file.name, file.path, (installFolder / file.path).string());
          same = found.size == wanted->size && found.digest == wanted->digest;
        } catch (const PathFailure&) {
        }
        if (!same) addDifference(check, file.path, FileChange::Changed);
      },
      true);
  for (size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i]) addDifference(check, check.record[i].path, FileChange::Missing);
  }
  auto byPath = [](const FileDifference& a, const FileDifference& b) { return a.path < b.path; };
  std::sort(check.program.begin(), check.program.end(), byPath);
  std::sort(check.data.begin(), check.data.end(), byPath);
  return check;
}

}  // namespace norvel
