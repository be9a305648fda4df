#include "run/setting_table.h"

namespace norvel {

const char* settingBoxName(SettingBox box) {
  return settingRow(box).objectName;
}

std::string defaultText(SettingBox box) {
  return settingRow(box).defaultText;
}

}  // namespace norvel
