#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace norvel::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The source tree (NORVEL_SOURCE_DIR overrides) and the built setup program (NORVEL_SETUP_EXE
// overrides).
std::filesystem::path sourceFolder();
std::filesystem::path setupExecutable();

// Writes bytes to a file, creating its folders.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::filesystem::path& file);

}  // namespace norvel::test
