#include "system/run_value.h"

#include "platform/text_encoding.h"
#include "system/wine_registry.h"
#include "system/wine_registry_file.h"

namespace norvel {
namespace {

constexpr char kMainProgram[] = "\\NorVelT.exe";
// Where Wine keeps what a 32-bit program writes under HKLM\Software: its 32-bit view on a 64-bit
// prefix, the plain key on a 32-bit one.
constexpr char kWow64Software[] = "Software\\Wow6432Node\\";
constexpr char kSoftware[] = "Software\\";

std::string withoutTrailingBackslashes(std::string folder) {
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

}  // namespace

std::optional<std::string> installFolderOfRunValue(const std::string& data) {
  const std::string lower = lowerAscii(data);
  const std::string ending = lowerAscii(kMainProgram);
  if (lower.size() <= ending.size() ||
      lower.compare(lower.size() - ending.size(), ending.size(), ending) != 0) {
    return std::nullopt;
  }
  std::string folder = withoutTrailingBackslashes(data.substr(0, data.size() - ending.size()));
  return folder.empty() ? std::nullopt : std::optional<std::string>(folder);
}

bool runValueStartsIn(const std::string& data, const std::string& installFolder) {
  const std::optional<std::string> folder = installFolderOfRunValue(data);
  return folder && lowerAscii(*folder) == lowerAscii(withoutTrailingBackslashes(installFolder));
}

std::optional<std::string> wineRunValue(const std::vector<RegistryValue>& values,
                                        const std::string& name) {
  // The Run key as reg names it, without its hive.
  const std::string runKey =
      std::string(kWineRunKey).substr(std::string(kWineRunKey).find('\\') + 1);
  const std::string runBelowSoftware = runKey.substr(std::string(kSoftware).size());
  if (auto value = findWineValue(values, kWow64Software + runBelowSoftware, name)) return value;
  return findWineValue(values, runKey, name);
}

}  // namespace norvel
