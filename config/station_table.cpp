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

// The userID table's columns by ordinal, named as the installed server's database names them:
// the address's four parts go into four columns from kAddress1 on.
enum Column : int {
  kUnitName = 1,
  kMessagePort,
  kFilePort,
  kAddress1,
  kHardwareAddress = kAddress1 + 4,
  kRemark,
};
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
    table.write(kUnitName, trimmedText(run.form, SettingBox::Organisation));
    // The message service port goes before the file service port.
    table.write(kMessagePort, trimmedText(run.form, SettingBox::MessagePort));
    table.write(kFilePort, trimmedText(run.form, SettingBox::FilePort));
    AddressParts parts = splitAddress(run.form.text(SettingBox::ServerCardAddress));
    // A part without value leaves its column as it is (its default in a new row).
    for (int part = 0; part < 4; ++part)
      if (parts[part]) table.write(kAddress1 + part, *parts[part]);
    table.write(kHardwareAddress, kNoHardwareAddress);
    table.write(kRemark, kNoValue);
    table.save();
  }
  table.close();
  return StageOutcome::goOn();
}

}  // namespace norvel
