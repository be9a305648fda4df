/*
 * Makes Windows-form path text by plain string edits: an absolute native path gains "z:", then
 * every "/" becomes "\".
 */
#include "platform/windows_path.h"

#include <algorithm>

namespace norvel {

std::string joinWindowsPath(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

std::string windowsForm(const std::string& path) {
  std::string shown = path.starts_with("/") ? "z:" + path : path;
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

}  // namespace norvel
