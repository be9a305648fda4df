#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/failure.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

[[noreturn]] void fail(const fs::path& path, const std::error_code& error) {
  throw Failure(path.string() + ": " + error.message());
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
  std::error_code error;
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fail(fs::exists(source, ignored) ? destination : source, error);
  }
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
