#include "install/storable_settings.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <vector>

#include "install/install_folder.h"
#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr const char kUnstorableStart[] = "输入的内容含有无法保存的字符“";
constexpr const char kUnstorableEnd[] = "”，请修改。";
constexpr const char kBadPort[] = "端口号必须是 1 到 65535 之间的整数。";
constexpr const char kControlCharacter[] = "输入的内容含有控制字符，请修改。";
constexpr const char kReservedNameStart[] = "“";
constexpr const char kReservedNameEnd[] = "”是系统保留的设备名";
constexpr const char kBadEndStart[] = "“";
constexpr const char kBadEndEnd[] = "”以句点或空格结尾";
constexpr const char kTooLong[] = "路径超过 259 个字符";
constexpr const char kNotAFolder[] = "不是文件夹";
constexpr unsigned kHighestPort = 65535;
// The longest path the installed Windows programs can use (MAX_PATH less its terminating zero).
constexpr size_t kLongestInstallPath = 259;

// Device names that Windows reserves in every folder, with or without an extension.
constexpr const char* kReservedNames[] = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

// A whole number from 1 to 65535 in ASCII digits, leading zeros allowed; no sign, no blanks
// inside.
bool isPortNumber(const std::string& text) {
  if (text.empty()) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > kHighestPort) return false;
  }
  return value >= 1;
}

bool hasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

size_t characterCount(const std::string& utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool isReservedName(const std::string& component) {
  const std::string stem = lowerAscii(component.substr(0, component.find('.')));
  return std::any_of(std::begin(kReservedNames), std::end(kReservedNames),
                     [&](const char* name) { return stem == name; });
}

// Why Windows programs under Wine could not use the install folder, or nothing. "." and ".."
// lead elsewhere on the way; the folder's own name must be a name.
std::optional<std::string> unusableInstallPath(const std::string& path) {
  if (characterCount(path) > kLongestInstallPath) return kTooLong;
  std::string rest = path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = std::min(rest.find_first_of("\\/", start), rest.size());
    if (end > start) components.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    const bool last = i + 1 == components.size();
    if (!last && (component == "." || component == "..")) continue;
    if (isReservedName(component)) return kReservedNameStart + component + kReservedNameEnd;
    if (component.back() == '.' || component.back() == ' ')
      return kBadEndStart + component + kBadEndEnd;
  }
  return std::nullopt;
}

// Shows the refusal and puts the focus into the box.
bool refuse(RunContext& run, SettingBox box, const std::string& message) {
  run.messages.show(message, MessageButtons::OkCritical, kCaptionError);
  run.frontEnd.focusBox(box);
  return false;
}

// Refuses the first box of the kind stored so whose trimmed text `fault` finds fault with.
template <class Fault>
bool checkStored(RunContext& run, Storage storage, Fault fault) {
  for (const SettingRow& row : settingsOf(run.isServer())) {
    if (row.storage != storage) continue;
    if (std::optional<std::string> reason = fault(run.settings.trimmed(row.box)))
      return refuse(run, row.box, *reason);
  }
  return true;
}

std::optional<std::string> unstorableCharacter(const std::string& text) {
  if (auto character = firstCharacterOutsideGbk(text))
    return kUnstorableStart + *character + kUnstorableEnd;
  return std::nullopt;
}

std::optional<std::string> badPort(const std::string& text) {
  if (isPortNumber(text)) return std::nullopt;
  return kBadPort;
}

// Every text before any port.
bool checkStorage(RunContext& run) {
  return checkStored(run, Storage::GbkText, unstorableCharacter) &&
         checkStored(run, Storage::PortNumber, badPort);
}

// Refuses a control character in any box of the kind, which would break the lines of the text
// files the run writes and the values the installed programs read back; then an install folder
// that the installed programs could not use or that is no folder.
bool checkTextsAndFolder(RunContext& run) {
  for (const SettingRow& row : settingsOf(run.isServer())) {
    if (hasControlCharacter(run.settings.text(row.box)))
      return refuse(run, row.box, kControlCharacter);
  }
  std::optional<std::string> reason = unusableInstallPath(run.InstallPath);
  if (!reason) {
    std::filesystem::file_type type = std::filesystem::file_type::not_found;
    run.steps.run("检查设置", "检查 " + run.InstallPath,
                  [&] { type = run.services.files.entryType(run.InstallPath); });
    if (type != std::filesystem::file_type::not_found &&
        type != std::filesystem::file_type::directory)
      reason = kNotAFolder;
  }
  if (reason)
    return refuse(run, SettingBox::InstallFolder, folderRefusal(run.InstallPath, *reason));
  return true;
}

}  // namespace

StageOutcome CheckStorableSettings(RunContext& run) {
  if (!checkTextsAndFolder(run) || !checkStorage(run))
    return StageOutcome::stop(RunResult::Refused);
  return StageOutcome::goOn();
}

}  // namespace norvel
