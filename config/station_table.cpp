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
