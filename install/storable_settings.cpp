#include <optional>

#include "install/stages.h"
#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr const char kUnstorableStart[] = "输入的内容含有无法保存的字符“";
constexpr const char kUnstorableEnd[] = "”，请修改。";
constexpr const char kBadPort[] = "端口号必须是 1 到 65535 之间的整数。";
constexpr unsigned kHighestPort = 65535;

// The boxes whose text goes into a code-page-936 file (setupath.txt and the registry store;
// UserInfo.txt), in the order they are checked.
constexpr SettingBox kClientTexts[] = {SettingBox::InstallFolder};
constexpr SettingBox kServerTexts[] = {SettingBox::InstallFolder, SettingBox::Organisation,
                                       SettingBox::AdministratorName};

constexpr SettingBox kClientPorts[] = {SettingBox::ServerPort};
constexpr SettingBox kServerPorts[] = {SettingBox::FilePort, SettingBox::MessagePort};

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

// Shows the refusal and puts the focus into the box.
bool refuse(RunContext& run, SettingBox box, const std::string& message) {
  run.messages.show(message, MessageButtons::OkCritical, kCaptionError);
  run.form.focusBox(box);
  return false;
}

template <size_t Texts, size_t Ports>
bool checkBoxes(RunContext& run, const SettingBox (&texts)[Texts],
                const SettingBox (&ports)[Ports]) {
  for (SettingBox box : texts) {
    if (auto character = firstCharacterOutsideGbk(trimSetting(run.form.text(box)))) {
      return refuse(run, box, kUnstorableStart + *character + kUnstorableEnd);
    }
  }
  for (SettingBox box : ports) {
    if (!isPortNumber(trimSetting(run.form.text(box)))) return refuse(run, box, kBadPort);
  }
  return true;
}

}  // namespace

StageOutcome CheckStorableSettings(RunContext& run) {
  bool passed = true;
  if (run.isServer()) passed = checkBoxes(run, kServerTexts, kServerPorts);
  if (run.isClient()) passed = checkBoxes(run, kClientTexts, kClientPorts);
  return passed ? StageOutcome::goOn() : StageOutcome::stop(RunResult::Refused);
}

}  // namespace norvel
