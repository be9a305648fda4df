#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace norvel::fuzz {

// Stops the fuzzer with a report when a property of the code under test does not hold; libFuzzer
// then keeps the input that broke it.
inline void check(bool holds, const char* property, const std::string& detail = "") {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n%s\n", property, detail.c_str());
  std::abort();
}

// A fresh folder under the given one for the files a target needs, removed when the fuzzer ends
// normally (a crash leaves it for a look).
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::filesystem::path& under) {
    std::string pattern = (under / "norvel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace norvel::fuzz
