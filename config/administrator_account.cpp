#include "config/administrator_account.h"

#include <map>
#include <string>

#include "config/settings_table.h"

namespace norvel {

namespace {
constexpr char kStage[] = "系统管理员帐号";
constexpr char kDatabase[] = "/date/serverfile.mdb";
constexpr char kTable[] = "username";

// The username table's columns that take no setting (the user name, the unit name and the
// password are in the table of settings), named as the installed server's database names them.
// The flags and rights are the administrator's, as the server program expects a first account.
enum Column : int {
  kRole = 3,
  kDepartment,
  kFlag5,
  kFlag7 = 7,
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

constexpr bool isFixedColumn(int column) {
  return column == kRole || column == kDepartment || column == kFlag5 ||
         (column >= kFlag7 && column <= kFlag13);
}
static_assert(settingColumnsOwn(&SettingRow::accountColumn, isFixedColumn),
              "two values for one column of the administrator account");

// What the account's row holds, by column.
std::map<int, std::string> accountRow(const RunContext& run) {
  // The installed server program reads the password from its column as entered, so it is stored
  // as it is; it never reaches the log, whose actions name only the column.
  std::map<int, std::string> row = settingColumnValues(run, &SettingRow::accountColumn);
  row.insert({{kRole, kAdministratorRole},
              {kDepartment, kNoDepartment},
              {kFlag5, kFalse},
              {kFlag7, kYes},
              {kFlag8, kNo},
              {kLevel, kAdministratorLevel},
              {kRights10, kAllRights},
              {kRights11, kAllRights},
              {kFlag12, kYes},
              {kFlag13, kYes}});
  return row;
}

}  // namespace

StageOutcome writeAdministratorAccount(RunContext& run) {
  SettingsTable table(run, kStage, kDatabase, kTable);
  if (table.openRow()) {
    for (const auto& [column, value] : accountRow(run)) table.write(column, value);
    table.save();
  }
  table.close();
  return StageOutcome::goOn();
}

}  // namespace norvel
