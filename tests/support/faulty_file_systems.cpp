/*
 * File systems for tests that act as LinuxFileSystem but fail, or end the process, at chosen
 * points. ReadOnlyBelow and UnreadableSource throw a Failure carrying the system's text for EROFS
 * or EACCES before any real work. KillingFileSystem counts nativePath and copy calls and raises
 * SIGKILL at one count. KillAtOperation matches an operation, a path ending and an occurrence, and
 * kills before or after the real call or between the chunks of a copy. Their counters are mutable
 * because nativePath is const.
 */
#include "faulty_file_systems.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"

namespace fs = std::filesystem;

namespace norvel::test {

void ReadOnlyBelow::makeFolder(const std::string& path, IfPresent ifPresent) {
  check(path);
  LinuxFileSystem::makeFolder(path, ifPresent);
}

void ReadOnlyBelow::remove(const std::string& path, Removal what) {
  check(path);
  LinuxFileSystem::remove(path, what);
}

void ReadOnlyBelow::copyFileKeeping(const std::string& from, const std::string& to,
                                    const BetweenChunks& betweenChunks, CopyFolders& kept) {
  // Only the destination is checked: copying out of the read-only folder still works.
  check(to);
  LinuxFileSystem::copyFileKeeping(from, to, betweenChunks, kept);
}

void ReadOnlyBelow::writeFile(const std::string& path, const std::string& bytes, WriteMode mode) {
  check(path);
  LinuxFileSystem::writeFile(path, bytes, mode);
}

void ReadOnlyBelow::check(const std::string& path) const {
  fs::path native = nativePath(path);
  // std::mismatch compares whole path components, so with top_ /a/b the path /a/b/c matches but
  // /a/bc does not. A path shorter than top_, such as /a, ends the walk before top_ is used up and
  // passes.
  auto [topEnd, ignored] = std::mismatch(top_.begin(), top_.end(), native.begin(), native.end());
  if (topEnd == top_.end()) throw Failure(native.string() + ": " + systemErrorText(EROFS));
}

void UnreadableSource::copyFileKeeping(const std::string& from, const std::string& to,
                                       const BetweenChunks& betweenChunks, CopyFolders& kept) {
  // The paths use backslashes, so with name_ "a.mdb" the path "c:\x\a.mdb" fails but "c:\x\ba.mdb"
  // is copied.
  if (from.ends_with("\\" + name_)) throw Failure(from + ": " + systemErrorText(EACCES));
  LinuxFileSystem::copyFileKeeping(from, to, betweenChunks, kept);
}

void KillingFileSystem::countCall() const {
  // calls_ is 1 at the first call, so killAt_ 3 kills at the third. A killAt_ of 0 or below never
  // kills.
  if (++calls_ == killAt_) ::raise(SIGKILL);
}

fs::path KillingFileSystem::nativePath(const std::string& path) const {
  countCall();
  return LinuxFileSystem::nativePath(path);
}

void KillingFileSystem::copyFileKeeping(const std::string& from, const std::string& to,
                                        const BetweenChunks& betweenChunks, CopyFolders& kept) {
  countCall();
  LinuxFileSystem::copyFileKeeping(from, to, betweenChunks, kept);
}

bool KillAtOperation::chosen(Operation operation, const std::string& path) const {
  if (operation != point_.operation || !path.ends_with(point_.pathEnd)) return false;
  // Only matching calls advance seen_, so nth 2 picks the second matching call. Later calls never
  // match again.
  return ++seen_ == point_.nth;
}

void KillAtOperation::killIf(bool chosen, When when) const {
  if (chosen && point_.when == when) ::raise(SIGKILL);
}

fs::path KillAtOperation::nativePath(const std::string& path) const {
  // The choice is made once per call, so Before and After refer to the same call.
  const bool here = chosen(Operation::OpenPath, path);
  killIf(here, When::Before);
  fs::path native = LinuxFileSystem::nativePath(path);
  killIf(here, When::After);
  return native;
}

void KillAtOperation::copyFileKeeping(const std::string& from, const std::string& to,
                                      const BetweenChunks& betweenChunks, CopyFolders& kept) {
  const bool here = chosen(Operation::CopyFile, to);
  killIf(here, When::Before);
  BetweenChunks counted = betweenChunks;
  // For CopyChunk the CopyFile check above never matches, so here stays false and the count runs
  // through the wrapped callback instead. seen_ counts chunks across every copy to a matching
  // path, and When is not consulted.
  if (point_.operation == Operation::CopyChunk && to.ends_with(point_.pathEnd)) {
    // The kill comes after the nth chunk and before the caller's own callback runs.
    counted = [this, betweenChunks] {
      if (++seen_ == point_.nth) ::raise(SIGKILL);
      if (betweenChunks) betweenChunks();
    };
  }
  LinuxFileSystem::copyFileKeeping(from, to, counted, kept);
  killIf(here, When::After);
}

void KillAtOperation::writeFile(const std::string& path, const std::string& bytes, WriteMode mode) {
  const bool here = chosen(Operation::WriteTextLines, path);
  killIf(here, When::Before);
  LinuxFileSystem::writeFile(path, bytes, mode);
  killIf(here, When::After);
}

bool KillAtOperation::swapIntoPlace(const std::string& staged, const std::string& target,
                                    const std::string& aside,
                                    const std::function<void()>& keepAnswering) {
  const bool here = chosen(Operation::SwapIntoPlace, target);
  killIf(here, When::Before);
  // The result is kept so that an After kill happens only once the swap has returned.
  const bool swapped = LinuxFileSystem::swapIntoPlace(staged, target, aside, keepAnswering);
  killIf(here, When::After);
  return swapped;
}

void KillAtOperation::remove(const std::string& path, Removal what) {
  // The && skips chosen() for file removals, so they never advance seen_.
  const bool here = what == Removal::Folder && chosen(Operation::RemoveFolder, path);
  killIf(here, When::Before);
  LinuxFileSystem::remove(path, what);
  killIf(here, When::After);
}

}  // namespace norvel::test
