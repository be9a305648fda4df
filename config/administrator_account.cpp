#include "config/administrator_account.h"

#include "config/settings_table.h"

namespace norvel {

namespace {
constexpr char kStage[] = "系统管理员帐号";
constexpr char kDatabase[] = "/date/serverfile.mdb";
constexpr char kTable[] = "username";

// The username table's columns by ordinal, named as the installed server's database names them.
// The flags and rights are the administrator's, as the server program expects a first account.
enum Column : int {
  kUserName = 1,
  kUnitName,
  kRole,
  kDepartment,
  kFlag5,
  kPassword,
  kFlag7,
  kFlag8,
  kLevel,
  kRights10,
  kRights11,
  kFlag12,
  kFlag13,
};
constexpr char kAdministratorRole[] = "管理员";
constexpr char kNoDepartment[] = "--";
constexpr char kAllRights[] = "ABCDE";
constexpr char kAdministratorLevel[] = "2";
constexpr char kYes[] = "Y";
constexpr char kNo[] = "N";
constexpr char kFalse[] = "F";
}  // namespace

StageOutcome writeAdministratorAccount(RunContext& run) {
  SettingsTable table(run, kStage, kDatabase, kTable);
  if (table.openRow()) {
    table.write(kUserName, trimmedText(run.form, SettingBox::AdministratorName));
    table.write(kUnitName, trimmedText(run.form, SettingBox::Organisation));
    table.write(kRole, kAdministratorRole);
    table.write(kDepartment, kNoDepartment);
    table.write(kFlag5, kFalse);
    // The installed server program reads the password from this column as entered, so it is
    // stored as it is; it never reaches the log, whose actions name only the column.
    table.write(kPassword, trimmedText(run.form, SettingBox::Password));
    table.write(kFlag7, kYes);
    table.write(kFlag8, kNo);
    table.write(kLevel, kAdministratorLevel);
    table.write(kRights10, kAllRights);
    table.write(kRights11, kAllRights);
    table.write(kFlag12, kYes);
    table.write(kFlag13, kYes);
    table.save();
  }
  table.close();
  return StageOutcome::goOn();
}

}  // namespace norvel
