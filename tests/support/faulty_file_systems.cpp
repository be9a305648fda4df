#include "faulty_file_systems.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"

namespace fs = std::filesystem;

namespace norvel::test {

void ReadOnlyBelow::makeFolders(const std::string& path) {
  check(path);
  LinuxFileSystem::makeFolders(path);
}

void ReadOnlyBelow::removeFolderContents(const std::string& path) {
  check(path);
  LinuxFileSystem::removeFolderContents(path);
}

void ReadOnlyBelow::copyFile(const std::string& from, const std::string& to,
                             const BetweenChunks& betweenChunks) {
  check(to);
  LinuxFileSystem::copyFile(from, to, betweenChunks);
}

void ReadOnlyBelow::deleteFile(const std::string& path) {
  check(path);
  LinuxFileSystem::deleteFile(path);
}

void ReadOnlyBelow::writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                                   WriteMode mode) {
  check(path);
  LinuxFileSystem::writeTextLines(path, lines, mode);
}

void ReadOnlyBelow::check(const std::string& path) const {
  fs::path native = nativePath(path);
  auto [topEnd, ignored] = std::mismatch(top_.begin(), top_.end(), native.begin(), native.end());
  if (topEnd == top_.end()) throw Failure(native.string() + ": " + systemErrorText(EROFS));
}

void UnreadableSource::copyFile(const std::string& from, const std::string& to,
                                const BetweenChunks& betweenChunks) {
  if (from.ends_with("\\" + name_)) throw Failure(from + ": " + systemErrorText(EACCES));
  LinuxFileSystem::copyFile(from, to, betweenChunks);
}

void KillingFileSystem::countCall() const {
  if (++calls_ == killAt_) ::raise(SIGKILL);
}

fs::path KillingFileSystem::nativePath(const std::string& path) const {
  countCall();
  return LinuxFileSystem::nativePath(path);
}

void KillingFileSystem::copyFile(const std::string& from, const std::string& to,
                                 const BetweenChunks& betweenChunks) {
  countCall();
  LinuxFileSystem::copyFile(from, to, betweenChunks);
}

bool KillAtOperation::chosen(Operation operation, const std::string& path) const {
  if (operation != point_.operation || !path.ends_with(point_.pathEnd)) return false;
  return ++seen_ == point_.nth;
}

void KillAtOperation::killIf(bool chosen, When when) const {
  if (chosen && point_.when == when) ::raise(SIGKILL);
}

fs::path KillAtOperation::nativePath(const std::string& path) const {
  const bool here = chosen(Operation::OpenPath, path);
  killIf(here, When::Before);
  fs::path native = LinuxFileSystem::nativePath(path);
  killIf(here, When::After);
  return native;
}

void KillAtOperation::copyFile(const std::string& from, const std::string& to,
                               const BetweenChunks& betweenChunks) {
  const bool here = chosen(Operation::CopyFile, to);
  killIf(here, When::Before);
  BetweenChunks counted = betweenChunks;
  if (point_.operation == Operation::CopyChunk && to.ends_with(point_.pathEnd)) {
    counted = [this, betweenChunks] {
      if (++seen_ == point_.nth) ::raise(SIGKILL);
      if (betweenChunks) betweenChunks();
    };
  }
  LinuxFileSystem::copyFile(from, to, counted);
  killIf(here, When::After);
}

void KillAtOperation::writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                                     WriteMode mode) {
  const bool here = chosen(Operation::WriteTextLines, path);
  killIf(here, When::Before);
  LinuxFileSystem::writeTextLines(path, lines, mode);
  killIf(here, When::After);
}

bool KillAtOperation::swapIntoPlace(const std::string& staged, const std::string& target,
                                    const std::string& aside) {
  const bool here = chosen(Operation::SwapIntoPlace, target);
  killIf(here, When::Before);
  const bool swapped = LinuxFileSystem::swapIntoPlace(staged, target, aside);
  killIf(here, When::After);
  return swapped;
}

void KillAtOperation::removeFolder(const std::string& path) {
  const bool here = chosen(Operation::RemoveFolder, path);
  killIf(here, When::Before);
  LinuxFileSystem::removeFolder(path);
  killIf(here, When::After);
}

}  // namespace norvel::test
