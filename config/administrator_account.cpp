#include "config/administrator_account.h"

#include "config/settings_table.h"

namespace norvel {

namespace {
constexpr char kStage[] = "系统管理员帐号";
constexpr char kDatabase[] = "/date/serverfile.mdb";
constexpr char kTable[] = "username";
constexpr char kAdministratorRole[] = "管理员";
}  // namespace

StageOutcome writeAdministratorAccount(RunContext& run) {
  SettingsTable table(run, kStage, kDatabase, kTable);
  if (table.openRow()) {
    table.write(1, trimmedText(run.form, SettingBox::AdministratorName));
    table.write(2, trimmedText(run.form, SettingBox::Organisation));
    table.write(3, kAdministratorRole);
    table.write(4, "--");
    table.write(5, "F");
    // The installed server program reads the password from this column as entered, so it is
    // stored as it is; it never reaches the log, whose actions name only the column.
    table.write(6, trimmedText(run.form, SettingBox::Password));
    table.write(7, "Y");
    table.write(8, "N");
    table.write(9, "2");
    table.write(10, "ABCDE");
    table.write(11, "ABCDE");
    table.write(12, "Y");
    table.write(13, "Y");
    table.save();
  }
  table.close();
  return StageOutcome::goOn();
}

}  // namespace norvel
