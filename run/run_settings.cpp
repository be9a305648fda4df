/*
 * Gives an installation kind its one-letter written form, and fills new RunSettings with every
 * table row's default text.
 */
#include "run/run_settings.h"

#include "platform/text_encoding.h"

namespace norvel {

const char* kindCode(InstallationKind kind) {
  return kind == InstallationKind::Server ? "S" : "U";
}

RunSettings::RunSettings() {
  for (const SettingRow& row : kSettingRows) setText(row.box, row.defaultText);
}

std::string RunSettings::trimmed(SettingBox box) const {
  return trimSetting(text(box));
}

}  // namespace norvel
