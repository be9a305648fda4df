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

}  // namespace norvel::test
