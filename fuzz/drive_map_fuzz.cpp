// Any text as a Windows-form path: it resolves to a native path or is refused with a Failure, and
// a path on a drive never resolves outside that drive's top folder, whatever ".." it holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "platform/drive_map.h"
#include "platform/failure.h"

namespace fs = std::filesystem;
using norvel::fuzz::check;

namespace {

// A drive prefix in a fresh temporary folder, laid out once: c: (drive_c) and d:, a folder below
// drive_c, so that climbing out of d: would still land somewhere real.
const norvel::DriveMap& driveMap() {
  static const norvel::fuzz::ScratchFolder scratch(fs::temp_directory_path());
  static const norvel::DriveMap drives = [] {
    norvel::DriveMap made(scratch.path() / "prefix");
    made.ensureLayout();
    fs::create_directories(made.prefix() / "drive_c" / "d");
    fs::create_directory_symlink("../drive_c/d", made.prefix() / "dosdevices" / "d:");
    fs::remove(made.prefix() / "dosdevices" / "z:");
    return made;
  }();
  return drives;
}

bool isWithin(const fs::path& path, const fs::path& top) {
  auto [topEnd, pathAt] = std::mismatch(top.begin(), top.end(), path.begin(), path.end());
  return topEnd == top.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const norvel::DriveMap& drives = driveMap();
  fs::path native;
  try {
    native = drives.toNative(text);
  } catch (const norvel::Failure&) {
    return 0;
  }
  if (!text.empty() && text[0] == '/') {
    check(native.string().find('\\') == std::string::npos, "a native path keeps no backslash");
    return 0;
  }
  const fs::path root = drives.driveRoot(text.substr(0, 2));
  check(isWithin(native, root), "a drive's path stays below the drive's top",
        text + " -> " + native.string());
  if (native == root) return 0;
  for (const auto& part : native.lexically_relative(root)) {
    check(part != ".." && part != ".", "no . or .. part is left", native.string());
  }
  return 0;
}
