/*
 * Resolves /proc/self/exe to get the executable's folder, falling back to the working folder when
 * that link cannot be read.
 */
#include "platform/program_folder.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace norvel {

std::string programFolder() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return fs::current_path(error).string();
  return self.parent_path().string();
}

}  // namespace norvel
