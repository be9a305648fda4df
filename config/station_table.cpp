#include "config/station_table.h"

#include "config/address_split.h"
#include "config/settings_table.h"
#include "platform/drive_map.h"

namespace norvel {

namespace {
constexpr char kStage[] = "服务器站点表";
constexpr char kDatabase[] = "/date/serverfile.mdb";
constexpr char kTable[] = "userID";
constexpr char kNoHardwareAddress[] = "00:00:00:00:00:00";
constexpr char kNoValue[] = "-";

// The userID table's columns that take no setting (the settings' columns are in the table of
// settings; the network card's address goes into four columns from its own), named as the
// installed server's database names them.
constexpr int kHardwareAddress = 8;
constexpr int kRemark = 9;

constexpr bool isFixedColumn(int column) {
  return column == kHardwareAddress || column == kRemark;
}
static_assert(settingColumnsOwn(&SettingRow::stationColumn, isFixedColumn),
              "two values for one column of the station table");

// Writes a setting's value into its column; the address in four parts from its column on.
void writeSetting(SettingsTable& table, int column, const std::string& value) {
  if (column != settingRow(SettingBox::ServerCardAddress).stationColumn) {
    table.write(column, value);
    return;
  }
  AddressParts parts = splitAddress(value);
  // A part without value leaves its column as it is (its default in a new row).
  for (int part = 0; part < 4; ++part)
    if (parts[part]) table.write(column + part, *parts[part]);
}

}  // namespace

StageOutcome writeStationTable(RunContext& run) {
  // The server database is about to hold the administrator's password: its owner alone may read
  // it, before anything is written into it. A database the package lacks is the open's failure.
  const std::string database = run.targetFolder() + kDatabase;
  run.steps.run(kStage, "限制 " + windowsForm(run.InstallPath + kDatabase) + " 的访问权限", [&] {
    if (run.services.files.fileExists(database)) run.services.files.makeOwnerOnly(database);
  });
  SettingsTable table(run, kStage, kDatabase, kTable);
  if (table.openRow()) {
    // In the order of the columns: the message service port goes before the file service port.
    for (const auto& [column, value] : settingColumnValues(run, &SettingRow::stationColumn))
      writeSetting(table, column, value);
    table.write(kHardwareAddress, kNoHardwareAddress);
    table.write(kRemark, kNoValue);
    table.save();
  }
  table.close();
  return StageOutcome::goOn();
}

}  // namespace norvel
