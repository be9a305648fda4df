#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/failure.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

[[noreturn]] void fail(const fs::path& path, const std::error_code& error) {
  throw Failure(path.string() + ": " + error.message());
}

[[noreturn]] void failWithErrno(const fs::path& path, int errorNumber) {
  throw Failure(path.string() + ": " + systemErrorText(errorNumber));
}

// Closes the descriptor when the scope ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

void writeAll(int fd, const char* bytes, size_t size, const fs::path& named) {
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      failWithErrno(named, errno);
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
}

// Copies a file's bytes and permission bits into a new file. std::filesystem::copy_file reports a
// short copy, as on a full disk, as an input/output error; here every failure keeps the system's
// own reason, naming the source for a failed read and the destination for a failed write.
void copyContent(const fs::path& source, const fs::path& target, const fs::path& destination) {
  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) failWithErrno(source, errno);
  struct stat status {};
  if (::fstat(in.get(), &status) != 0) failWithErrno(source, errno);
  if (!S_ISREG(status.st_mode)) throw Failure(source.string() + ": not an ordinary file");
  ::unlink(target.c_str());  // left by an interrupted copy
  Descriptor out(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) failWithErrno(destination, errno);
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      failWithErrno(source, errno);
    }
    if (got == 0) break;
    writeAll(out.get(), buffer, static_cast<size_t>(got), destination);
  }
  if (::fchmod(out.get(), status.st_mode & 07777) != 0) failWithErrno(destination, errno);
  if (out.close() != 0) failWithErrno(destination, errno);
}

bool isHidden(const std::string& name) {
  return !name.empty() && name[0] == '.';
}

// The folder a pattern searches and, for a pattern naming one file, that file's name.
struct SearchPattern {
  std::string folder;
  std::string fileName;  // empty: every file
};

SearchPattern parsePattern(const std::string& pattern) {
  size_t cut = pattern.find_last_of("\\/");
  std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut);
  std::string name = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  if (folder.empty() && cut != std::string::npos) folder = pattern.substr(0, 1);
  if (name == "*.*" || name == "*") name.clear();
  return {folder, name};
}

bool isOrdinaryFile(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.symlink_status(error).type() == fs::file_type::regular && !error;
}

}  // namespace

fs::path LinuxFileSystem::nativePath(const std::string& path) const {
  return drives_.toNative(path);
}

bool LinuxFileSystem::folderExists(const std::string& path) {
  std::error_code error;
  fs::file_status status = fs::status(nativePath(path), error);
  if (error && error != std::errc::no_such_file_or_directory &&
      error != std::errc::not_a_directory) {
    fail(nativePath(path), error);
  }
  return fs::is_directory(status);
}

bool LinuxFileSystem::folderIsEmpty(const std::string& path) {
  std::error_code error;
  bool empty = fs::is_empty(nativePath(path), error);
  if (error) fail(nativePath(path), error);
  return empty;
}

SubFolderList LinuxFileSystem::subFolders(const std::string& path) {
  fs::path folder = nativePath(path);
  SubFolderList result;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) fail(folder, error);
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) fail(folder, error);
    const std::string name = it->path().filename().string();
    fs::file_status own = it->symlink_status(error);
    if (error) fail(it->path(), error);
    if (fs::is_directory(own)) {
      result.folders.push_back(path + "\\" + name);
    } else if (fs::is_symlink(own) && fs::is_directory(it->status(error))) {
      result.skippedLinks.push_back(path + "\\" + name);
    }
    error.clear();
  }
  std::sort(result.folders.begin(), result.folders.end());
  std::sort(result.skippedLinks.begin(), result.skippedLinks.end());
  return result;
}

std::vector<std::string> LinuxFileSystem::matchFiles(const std::string& pattern) {
  SearchPattern search = parsePattern(pattern);
  std::vector<std::string> names;
  if (!search.fileName.empty()) {
    if (isHidden(search.fileName)) return names;
    std::error_code error;
    fs::path file = nativePath(pattern);
    if (fs::symlink_status(file, error).type() == fs::file_type::regular) {
      names.push_back(search.fileName);
    }
    return names;
  }
  fs::path folder = nativePath(search.folder);
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) fail(folder, error);
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) fail(folder, error);
    std::string name = it->path().filename().string();
    if (!isHidden(name) && isOrdinaryFile(*it)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool LinuxFileSystem::fileExists(const std::string& path) {
  fs::path file = nativePath(path);
  std::error_code error;
  fs::file_status status = fs::symlink_status(file, error);
  if (error && error != std::errc::no_such_file_or_directory &&
      error != std::errc::not_a_directory) {
    fail(file, error);
  }
  return status.type() == fs::file_type::regular;
}

void LinuxFileSystem::makeFolders(const std::string& path) {
  fs::path folder = nativePath(path);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) fail(folder, error);
  if (!fs::is_directory(folder, error)) throw Failure(folder.string() + ": not a folder");
}

void LinuxFileSystem::removeFolderContents(const std::string& path) {
  fs::path folder = nativePath(path);
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(folder, error))) {
    throw Failure(folder.string() + ": is a symbolic link; its target is left alone");
  }
  std::vector<fs::path> entries;
  fs::directory_iterator it(folder, error);
  if (error) fail(folder, error);
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) fail(folder, error);
    entries.push_back(it->path());
  }
  // Hidden entries go last: marks that the program keeps in a folder outlive the rest when the
  // removal is cut short.
  std::stable_partition(entries.begin(), entries.end(),
                        [](const fs::path& entry) { return !isHidden(entry.filename().string()); });
  // remove_all works on the link itself, never on what a link points to.
  for (const auto& entry : entries) {
    fs::remove_all(entry, error);
    if (error) fail(entry, error);
  }
}

void LinuxFileSystem::copyFile(const std::string& from, const std::string& to) {
  fs::path source = nativePath(from);
  fs::path destination = nativePath(to);
  // Copy beside the destination and rename over it: the destination is replaced whole, a link
  // standing there is replaced rather than written through, and a failed copy leaves no half file.
  fs::path temporary = destination;
  temporary += ".norvel-part";
  try {
    copyContent(source, temporary, destination);
  } catch (const Failure&) {
    ::unlink(temporary.c_str());
    throw;
  }
  std::error_code error;
  fs::rename(temporary, destination, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fail(destination, error);
  }
}

void LinuxFileSystem::deleteFile(const std::string& path) {
  fs::path file = nativePath(path);
  if (::unlink(file.c_str()) != 0) throw Failure(file.string() + ": " + systemErrorText(errno));
}

std::vector<std::string> LinuxFileSystem::readTextLines(const std::string& path) {
  return norvel::readTextLines(nativePath(path));
}

void LinuxFileSystem::writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                                     WriteMode mode) {
  norvel::writeTextLines(nativePath(path), lines, mode);
}

}  // namespace norvel
