/*
 * Snapshots a folder tree as a map from relative path to a one-line description, and reports the
 * differences between two snapshots as text, so tests can show what a run changed on disk.
 * fileContents gives a simpler map from each regular file to its full content.
 */
#include "tree_snapshot.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "temp_folder.h"

namespace fs = std::filesystem;

namespace norvel::test {

Tree treeOf(const fs::path& top, const std::vector<fs::path>& skipped) {
  Tree tree;
  std::error_code error;
  for (fs::recursive_directory_iterator it(top, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path& path = it->path();
    // symlink_status describes a link itself rather than its target, so links are reported as
    // links and never followed.
    fs::file_status status = it->symlink_status();
    if (std::find(skipped.begin(), skipped.end(), path) != skipped.end()) {
      // A skipped folder is not entered, so nothing below it appears.
      if (fs::is_directory(status)) it.disable_recursion_pending();
      continue;
    }
    std::string entry;
    if (fs::is_symlink(status)) {
      entry = "link to " + fs::read_symlink(path).string();
    } else if (fs::is_directory(status)) {
      entry = "folder";
    } else {
      std::string content = readFile(path);
      // Content of up to 64 bytes is shown inline; larger files are summarised by their size and
      // std::hash of the content, which is enough to compare snapshots taken in the same process.
      entry = content.size() <= 64 ? "file " + content
                                   : "file of " + std::to_string(content.size()) + " bytes, hash " +
                                         std::to_string(std::hash<std::string>()(content));
    }
    entry += " mode " + std::to_string(static_cast<int>(status.permissions()));
    // Keys are relative to top, so snapshots of different folders with the same layout compare
    // equal.
    tree[path.lexically_relative(top).string()] = entry;
  }
  return tree;
}

std::string changes(const Tree& before, const Tree& after) {
  std::string text;
  for (const auto& [path, entry] : before) {
    auto now = after.find(path);
    if (now == after.end()) {
      text += "gone: " + path + "\n";
    } else if (now->second != entry) {
      // Entries are cut to 120 characters so that large descriptions do not flood the report.
      text += "changed: " + path + ": " + now->second.substr(0, 120) + "\n";
    }
  }
  for (const auto& [path, entry] : after) {
    // The second pass reports only paths that the first pass could not see.
    if (!before.contains(path)) text += "new: " + path + ": " + entry.substr(0, 120) + "\n";
  }
  return text;
}

std::map<std::string, std::string> fileContents(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file()) {
      tree[fs::relative(it->path(), folder).string()] = readFile(it->path());
    }
  }
  return tree;
}

}  // namespace norvel::test
