#include "install/package_copy.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "install/manifest_check.h"
#include "install/staging_folder.h"
#include "platform/drive_map.h"
#include "platform/entry_access.h"
#include "run/pacer.h"

namespace norvel {
namespace {

constexpr const char kStage[] = "复制文件";
constexpr const char kCheckAction[] = "检查 ";
constexpr const char kFolderKeptStart[] = "文件夹 ";
constexpr const char kFolderKeptEnd[] = " 保持安装前的状态。";
constexpr const char kSectionMissingStart[] = "清单中没有\"";
constexpr const char kSectionMissingEnd[] = "\"文件夹的文件";
constexpr const char kRecordAction[] = "记录已安装的文件 ";

// How far the copy has got in bytes: the files copied, and the chunks of the one being copied.
struct CopiedBytes {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// Copies one file of the given size; false when it could not. A large file goes in chunks, and
// between them the form is told how far it has got and the window handles its events whenever the
// last pause is a human moment ago, so it keeps answering during the copy.
bool copyOne(RunContext& run, FileCopy& copy, Pacer& pauses, CopiedBytes& bytes,
             const std::string& source, const std::string& destination, std::uint64_t size) {
  std::uint64_t chunks = 0;
  const BetweenChunks pauseWhenDue = [&] {
    ++chunks;
    run.frontEnd.setCopiedBytes(bytes.done + std::min(size, chunks * kCopyChunkBytes), bytes.total);
    if (!pauses.due()) return;
    run.processPendingEvents();
    pauses.mark();
  };
  const bool copied = run.steps.run(kStage, "复制 " + source,
                                    [&] { copy.copyFile(source, destination, pauseWhenDue); });
  bytes.done += size;
  return copied;
}

void advance(RunContext& run, const CopiedBytes& bytes, const std::string& source) {
  run.frontEnd.setCopiedBytes(bytes.done, bytes.total);
  run.setProgressValue(run.progressValue + 1);
  run.frontEnd.setStatusText(source);
}

// The size the scan found for the file at index i, 0 when it found none.
std::uint64_t sizeAt(const std::vector<std::uint64_t>& sizes, size_t i) {
  return i < sizes.size() ? sizes[i] : 0;
}

// A path below the kind's folder as the manifest writes it ("/" between folders).
std::string manifestPath(const std::string& relativePath) {
  std::string path = relativePath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

ListedFiles listedFiles(const PackageListing& listing) {
  ListedFiles files;
  for (size_t i = 0; i < listing.rootFiles.size(); ++i)
    files.emplace_back(listing.rootFiles[i], sizeAt(listing.rootFileBytes, i));
  for (const auto& folder : listing.folders) {
    const std::string below = manifestPath(folder.relativePath);
    for (size_t i = 0; i < folder.files.size(); ++i)
      files.emplace_back(inFolder(below, folder.files[i]), sizeAt(folder.fileBytes, i));
  }
  return files;
}

// A damaged package stops the run before the new installation takes the old one's place: the
// staging folder goes, and the message names the file.
StageOutcome stopDamaged(RunContext& run, CopiedFileHasher* hasher, const std::string& file,
                         const std::string& reason) {
  if (hasher != nullptr) hasher->abandon([&] { run.services.events.keepAnswering(); });
  const std::string message = packageDamageMessage(file, reason);
  run.steps.record(kStage, kCheckAction + file, message);
  discardStagingFolder(run);
  run.messages.show(message + "\n" + kFolderKeptStart + run.InstallPath + kFolderKeptEnd,
                    MessageButtons::OkCritical, kCaptionError);
  run.failureShown = true;
  return StageOutcome::stop(RunResult::Stopped);
}

StageOutcome stopDamaged(RunContext& run, CopiedFileHasher* hasher, const PackageDamage& damage) {
  std::string file = damage.path;
  std::replace(file.begin(), file.end(), '/', '\\');
  return stopDamaged(run, hasher, joinWindowsPath(run.PackageRoot, file), damage.reason);
}

// What the copy is checked against: the kind's section of the package's manifest. Without a
// manifest the package installs unchecked, and the log says so.
struct CopyCheck {
  std::optional<Manifest> manifest;
  const std::vector<ManifestEntry>* expected = nullptr;
  std::string manifestFile;
};

void readCopyCheck(RunContext& run, CopyCheck& check) {
  const std::filesystem::path package =
      nativePathOrNothing(run.services.files, run.PackageRoot).parent_path();
  check.manifestFile = windowsForm((package / kManifestFileName).string());
  check.manifest = readPackageManifest(package);
  const char* kind = kindFolderName(run.settings.kind);
  if (check.manifest) check.expected = check.manifest->section(kind);
  if (check.manifest && check.expected == nullptr)
    throw Failure(kSectionMissingStart + std::string(kind) + kSectionMissingEnd);
  run.services.log.info(check.expected != nullptr
                            ? "package checked against " + check.manifestFile
                            : "package not checked: no " + std::string(kManifestFileName) +
                                  " beside the package folders");
}

// Hashes what the copy writes, read beneath the staging folder; nothing when that folder cannot
// be opened (then nothing is recorded either).
std::unique_ptr<CopiedFileHasher> startHasher(RunContext& run, const CopyCheck& check) {
  const std::filesystem::path top = nativePathOrNothing(run.services.files, run.targetFolder());
  FileDescriptor folder = openFolderNoFollow(top);
  if (top.empty() || !folder.valid()) {
    run.services.log.warning("installed files not recorded: " + top.string() + ": " +
                             systemErrorText(errno));
    return nullptr;
  }
  return std::make_unique<CopiedFileHasher>(std::move(folder), check.expected);
}

// Keeps the manifest of what was copied in the new installation, for verify and repair. Written
// as the installation's other new files are: unflushed while it is not finished, since it is
// flushed whole before it takes its place. A flush of its own would wait, on the window's thread,
// for the disk to write the large files copied just before.
void keepRecord(RunContext& run, std::vector<ManifestEntry> entries,
                const std::vector<ManifestEntry>& notCopied) {
  entries.insert(entries.end(), notCopied.begin(), notCopied.end());
  std::sort(entries.begin(), entries.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
  Manifest copied;
  copied.kinds[kindFolderName(run.settings.kind)] = std::move(entries);
  const std::string record = joinWindowsPath(run.targetFolder(), kInstalledManifestName);
  run.steps.run(kStage, kRecordAction + record, [&] {
    run.services.files.writeFile(record, manifestText(copied), run.newFileMode());
  });
}

// The record's entry of a package file that could not be copied: the manifest's when the package
// has one, else the scan's size with a digest not known.
ManifestEntry notCopiedEntry(const CopyCheck& check, const std::string& path, std::uint64_t size) {
  if (check.expected != nullptr) {
    for (const ManifestEntry& entry : *check.expected) {
      if (entry.path == path) return entry;
    }
  }
  return {path, size, {}};
}

}  // namespace

StageOutcome CopyPackage(RunContext& run) {
  CopyCheck check;
  try {
    readCopyCheck(run, check);
  } catch (const Failure& failure) {
    return stopDamaged(run, nullptr, check.manifestFile, failure.what());
  }
  if (check.expected != nullptr) {
    if (auto damage = compareListing(*check.expected, listedFiles(run.listing)))
      return stopDamaged(run, nullptr, *damage);
  }
  std::unique_ptr<CopiedFileHasher> hasher = startHasher(run, check);
  for (const auto& folder : run.listing.folders) {
    std::string destination = joinWindowsPath(run.targetFolder(), folder.relativePath);
    run.steps.run(kStage, "创建 " + joinWindowsPath(run.InstallPath, folder.relativePath),
                  [&] { run.services.files.makeFolders(destination); });
  }

  CopiedBytes bytes{0, run.listing.totalBytes};
  run.frontEnd.setCopiedBytes(0, bytes.total);
  run.frontEnd.setProgressMaximum(static_cast<double>(run.FileTotal + 1));
  run.frontEnd.setProgressMinimum(1);
  run.setProgressValue(1);

  // The root files go without a pause for window events between them; each file below them gets
  // one after its copy. A large file also pauses inside its copy.
  Pacer pauses(kHumanPace);
  pauses.mark();
  FileCopy copy(run.services.files);
  // Every file of the package stands in the record, also those that failed to copy.
  std::vector<ManifestEntry> notCopied;
  const auto& rootFiles = run.listing.rootFiles;
  for (size_t i = 0; i < rootFiles.size(); ++i) {
    std::string source = joinWindowsPath(run.PackageRoot, rootFiles[i]);
    const std::uint64_t size = sizeAt(run.listing.rootFileBytes, i);
    if (!copyOne(run, copy, pauses, bytes, source,
                 joinWindowsPath(run.targetFolder(), rootFiles[i]), size)) {
      notCopied.push_back(notCopiedEntry(check, rootFiles[i], size));
    } else if (hasher) {
      hasher->copied(rootFiles[i], size);
    }
    advance(run, bytes, source);
  }
  for (const auto& folder : run.listing.folders) {
    const std::string below = manifestPath(folder.relativePath);
    for (size_t i = 0; i < folder.files.size(); ++i) {
      const std::string& name = folder.files[i];
      std::string source = joinWindowsPath(folder.sourcePath, name);
      const std::uint64_t size = sizeAt(folder.fileBytes, i);
      if (!copyOne(run, copy, pauses, bytes, source,
                   joinWindowsPath(joinWindowsPath(run.targetFolder(), folder.relativePath), name),
                   size)) {
        notCopied.push_back(notCopiedEntry(check, inFolder(below, name), size));
      } else if (hasher) {
        hasher->copied(inFolder(below, name), size);
      }
      run.processPendingEvents();
      pauses.mark();
      advance(run, bytes, source);
    }
    if (hasher && hasher->damage()) return stopDamaged(run, hasher.get(), *hasher->damage());
  }
  for (const auto& link : run.listing.links) {
    run.steps.run(kStage, "复制 " + link.sourcePath, [&] {
      run.services.files.makeLink(link.target,
                                  joinWindowsPath(run.targetFolder(), link.relativePath));
    });
  }
  if (!hasher) return StageOutcome::goOn();
  std::vector<ManifestEntry> copied = hasher->finish([&] { run.services.events.keepAnswering(); });
  if (auto damage = hasher->damage()) return stopDamaged(run, hasher.get(), *damage);
  keepRecord(run, std::move(copied), notCopied);
  return StageOutcome::goOn();
}

}  // namespace norvel
