#include "install/check_settings.h"

#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr const char kBadAddress[] = "IP地址输入出错。";

// The first refusal of the row's box, or null: an empty box, then an address without a full
// stop.
const char* refusal(const SettingRow& row, const std::string& text) {
  if (row.missingMessage && text.empty()) return row.missingMessage;
  if (row.isAddress && text.find('.') == std::string::npos) return kBadAddress;
  return nullptr;
}

}  // namespace

StageOutcome CheckSettings(RunContext& run) {
  for (const SettingRow& row : settingsOf(run.isServer())) {
    if (const char* message = refusal(row, run.settings.trimmed(row.box))) {
      run.messages.show(message, MessageButtons::OkOnly, kCaptionError);
      return StageOutcome::stop(RunResult::Refused);
    }
  }
  return StageOutcome::goOn();
}

}  // namespace norvel
