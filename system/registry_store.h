#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norvel {

inline constexpr const char kRunKeyPath[] = "software\\microsoft\\windows\\currentVersion\\run";

// The registry of the drive prefix: a REGEDIT4 text file (<prefix>/norvel-registry.reg, GBK,
// CR LF) holding HKEY_LOCAL_MACHINE keys and their string values. Key paths and value names
// compare without regard to case; what the program does not touch is kept as it was. Every change
// is atomic: a temporary file beside the store is written, flushed and renamed over it.
class RegistryStore {
 public:
  explicit RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

  static std::filesystem::path defaultFile(const std::filesystem::path& prefix) {
    return prefix / "norvel-registry.reg";
  }

  // Opens the key, creating it when missing (RegCreateKeyA). Throws Failure when the store
  // cannot be read or written.
  void createKey(const std::string& keyPath);
  // Sets a string value to the first byteCount bytes of the data's GBK form (RegSetValueExA).
  void setValue(const std::string& keyPath, const std::string& name, const std::string& data,
                std::size_t byteCount);
  // Removes a value; a value that does not exist is no error (RegDeleteValueA).
  void deleteValue(const std::string& keyPath, const std::string& name);
  // The value's data, or nothing when the key or value is missing.
  std::optional<std::string> value(const std::string& keyPath, const std::string& name) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// One value of a store's text: the key's name as it stands between the brackets (hive included),
// the value's name ("" for the default value) and its data as RegistryStore::value gives it.
struct RegistryValue {
  std::string key;
  std::string name;
  std::string data;
  bool operator==(const RegistryValue&) const = default;
};

// Every value of a store's bytes (GBK, as in the file), in file order. Throws Failure for bytes
// that are not a store's text, as reading the store does.
std::vector<RegistryValue> registryValues(const std::string& bytes);

}  // namespace norvel
