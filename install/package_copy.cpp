#include "install/package_copy.h"

#include <algorithm>

#include "platform/drive_map.h"
#include "run/pacer.h"

namespace norvel {
namespace {

constexpr const char kStage[] = "复制文件";

// How far the copy has got in bytes: the files copied, and the chunks of the one being copied.
struct CopiedBytes {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// Copies one file of the given size. A large file goes in chunks, and between them the form is
// told how far it has got and the window handles its events whenever the last pause is a human
// moment ago, so it keeps answering during the copy.
void copyOne(RunContext& run, FileCopy& copy, Pacer& pauses, CopiedBytes& bytes,
             const std::string& source, const std::string& destination, std::uint64_t size) {
  std::uint64_t chunks = 0;
  const BetweenChunks pauseWhenDue = [&] {
    ++chunks;
    run.form.setCopiedBytes(bytes.done + std::min(size, chunks * kCopyChunkBytes), bytes.total);
    if (!pauses.due()) return;
    run.processPendingEvents();
    pauses.mark();
  };
  run.steps.run(kStage, "复制 " + source,
                [&] { copy.copyFile(source, destination, pauseWhenDue); });
  bytes.done += size;
}

void advance(RunContext& run, const CopiedBytes& bytes, const std::string& source) {
  run.form.setCopiedBytes(bytes.done, bytes.total);
  run.form.setProgressValue(run.form.progressValue() + 1);
  run.form.setStatusText(source);
}

// The size the scan found for the file at index i, 0 when it found none.
std::uint64_t sizeAt(const std::vector<std::uint64_t>& sizes, size_t i) {
  return i < sizes.size() ? sizes[i] : 0;
}

}  // namespace

StageOutcome CopyPackage(RunContext& run) {
  for (const auto& folder : run.listing.folders) {
    std::string destination = joinWindowsPath(run.targetFolder(), folder.relativePath);
    run.steps.run(kStage, "创建 " + joinWindowsPath(run.InstallPath, folder.relativePath),
                  [&] { run.services.files.makeFolders(destination); });
  }

  CopiedBytes bytes{0, run.listing.totalBytes};
  run.form.setCopiedBytes(0, bytes.total);
  run.form.setProgressMaximum(static_cast<double>(run.window.FileTotal + 1));
  run.form.setProgressMinimum(1);
  run.form.setProgressValue(1);

  // The root files go without a pause for window events between them; each file below them gets
  // one after its copy. A large file also pauses inside its copy.
  Pacer pauses(kHumanPace);
  pauses.mark();
  FileCopy copy(run.services.files);
  const auto& rootFiles = run.listing.rootFiles;
  for (size_t i = 0; i < rootFiles.size(); ++i) {
    std::string source = joinWindowsPath(run.PackageRoot, rootFiles[i]);
    copyOne(run, copy, pauses, bytes, source, joinWindowsPath(run.targetFolder(), rootFiles[i]),
            sizeAt(run.listing.rootFileBytes, i));
    advance(run, bytes, source);
  }
  for (const auto& folder : run.listing.folders) {
    for (size_t i = 0; i < folder.files.size(); ++i) {
      const std::string& name = folder.files[i];
      std::string source = joinWindowsPath(folder.sourcePath, name);
      copyOne(run, copy, pauses, bytes, source,
              joinWindowsPath(joinWindowsPath(run.targetFolder(), folder.relativePath), name),
              sizeAt(folder.fileBytes, i));
      run.processPendingEvents();
      pauses.mark();
      advance(run, bytes, source);
    }
  }
  for (const auto& link : run.listing.links) {
    run.steps.run(kStage, "复制 " + link.sourcePath, [&] {
      run.services.files.makeLink(link.target,
                                  joinWindowsPath(run.targetFolder(), link.relativePath));
    });
  }
  return StageOutcome::goOn();
}

}  // namespace norvel
