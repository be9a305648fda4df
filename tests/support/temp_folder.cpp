/*
 * Creates and removes the per-test temporary folder and provides small file helpers. It also gives
 * the locations of the source tree and the setup program, where a non-empty environment variable
 * overrides the built-in path.
 */
#include "temp_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace norvel::test {

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "norvel-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place and creates a folder with a unique name; if it fails the
  // path stays empty and the destructor removes nothing.
  char* made = ::mkdtemp(pattern.data());
  path_ = made != nullptr ? fs::path(made) : fs::path();
}

TempFolder::~TempFolder() {
  // Every filesystem error is collected here and dropped, so the destructor never throws.
  std::error_code ignored;
  if (!path_.empty()) {
    // Tests may leave read-only folders behind; make them writable so they can go.
    for (fs::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      // Links are not followed, so only folders inside the tree have their permissions changed.
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(path_, ignored);
  }
}

namespace {

fs::path fromEnvironment(const char* name, const char* builtIn) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so the built-in path is used.
  return value != nullptr && *value != '\0' ? fs::path(value) : fs::path(builtIn);
}

}  // namespace

fs::path sourceFolder() {
  return fromEnvironment("NORVEL_SOURCE_DIR", NORVEL_SOURCE_DIR_PATH);
}
fs::path setupExecutable() {
  return fromEnvironment("NORVEL_SETUP_EXE", NORVEL_SETUP_EXE_PATH);
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  // Truncates any earlier content; if the stream fails to open, nothing is written and no error is
  // reported.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace norvel::test
