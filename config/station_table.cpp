#include "config/station_table.h"

#include "config/address_split.h"
#include "config/settings_table.h"

namespace norvel {

namespace {
constexpr char kStage[] = "服务器站点表";
constexpr char kDatabase[] = "/date/serverfile.mdb";
constexpr char kTable[] = "userID";
constexpr char kNoHardwareAddress[] = "00:00:00:00:00:00";
constexpr char kNoValue[] = "-";
}  // namespace

StageOutcome writeStationTable(RunContext& run) {
  SettingsTable table(run, kStage, kDatabase, kTable);
  if (table.openRow()) {
    table.write(1, trimmedText(run.form, SettingBox::Organisation));
    // The message service port goes before the file service port.
    table.write(2, trimmedText(run.form, SettingBox::MessagePort));
    table.write(3, trimmedText(run.form, SettingBox::FilePort));
    AddressParts parts = splitAddress(run.form.text(SettingBox::ServerAddress));
    // A part without value leaves its column as it is (its default in a new row).
    for (int part = 0; part < 4; ++part)
      if (parts[part]) table.write(4 + part, *parts[part]);
    table.write(8, kNoHardwareAddress);
    table.write(9, kNoValue);
    table.save();
  }
  table.close();
  return StageOutcome::goOn();
}

}  // namespace norvel
