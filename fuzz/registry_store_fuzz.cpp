// Any bytes as the registry store: they are read or refused with a Failure. A store that reads is
// written back by a change to one value with every other value as it was, and the changed value
// reads back as set.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/failure.h"
#include "system/registry_store.h"

namespace fs = std::filesystem;
using norvel::fuzz::check;

namespace {

constexpr const char kKeyPath[] = "software\\norvel-fuzz";
constexpr const char kFullKeyName[] = "HKEY_LOCAL_MACHINE\\software\\norvel-fuzz";
constexpr const char kName[] = "NorvelF";
constexpr const char kData[] = "c:\\NorvelFile\\NorVelT.exe";

// The store lives in memory-backed /dev/shm where there is one: every change is flushed to disk.
const fs::path& storeFile() {
  static const norvel::fuzz::ScratchFolder scratch(
      fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
  static const fs::path file = scratch.path() / "norvel-registry.reg";
  return file;
}

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The values outside the key that the change uses: those must come through it unchanged.
std::vector<norvel::RegistryValue> otherValues(std::vector<norvel::RegistryValue> values) {
  std::erase_if(values, [](const norvel::RegistryValue& value) {
    return value.key.size() == sizeof kFullKeyName - 1 &&
           strncasecmp(value.key.c_str(), kFullKeyName, sizeof kFullKeyName - 1) == 0;
  });
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<norvel::RegistryValue> before;
  try {
    before = norvel::registryValues(bytes);
  } catch (const norvel::Failure&) {
    return 0;
  }

  {
    std::ofstream out(storeFile(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  norvel::RegistryStore store(storeFile());
  store.setValue(kKeyPath, kName, kData, sizeof kData - 1);
  const std::string written = contentOf(storeFile());
  std::vector<norvel::RegistryValue> after;
  try {
    after = norvel::registryValues(written);
  } catch (const norvel::Failure& failure) {
    check(false, "a written store reads again", failure.what());
  }
  check(otherValues(after) == otherValues(before), "untouched values come back unchanged");
  check(store.value(kKeyPath, kName) == std::string(kData), "the value set reads back");

  // Written once more with the same value, the store keeps every byte.
  store.setValue(kKeyPath, kName, kData, sizeof kData - 1);
  check(contentOf(storeFile()) == written, "a second identical change changes nothing");
  return 0;
}
