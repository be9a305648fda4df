/*
 * Finds a box's window name and default text through its table row, and lists the rows one
 * installation kind asks for, in table order.
 */
#include "run/setting_table.h"

namespace norvel {

const char* settingBoxName(SettingBox box) {
  return settingRow(box).objectName;
}

std::vector<SettingRow> settingsOf(bool server) {
  std::vector<SettingRow> rows;
  for (const SettingRow& row : kSettingRows) {
    if (belongsTo(row, server)) rows.push_back(row);
  }
  return rows;
}

std::string defaultText(SettingBox box) {
  return settingRow(box).defaultText;
}

}  // namespace norvel
