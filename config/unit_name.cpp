/*
 * Fills table unitName of serverfile.mdb with setting columns only. noFixedColumn is always false,
 * because no fixed column exists here. When openRow reports no current row, the writes and the
 * save are skipped, but close always runs and the stage goes on.
 */
#include "config/unit_name.h"

#include "config/settings_table.h"

namespace norvel {

namespace {
constexpr char kStage[] = "服务器单位名称";
constexpr char kDatabase[] = "/date/serverfile.mdb";
constexpr char kTable[] = "unitName";

constexpr bool noFixedColumn(int) {
  return false;
}
static_assert(settingColumnsOwn(&SettingRow::unitNameColumn, noFixedColumn),
              "two values for one column of the unit name table");
}  // namespace

StageOutcome writeUnitName(RunContext& run) {
  SettingsTable table(run, kStage, kDatabase, kTable);
  if (table.openRow()) {
    for (const auto& [column, value] : settingColumnValues(run, &SettingRow::unitNameColumn))
      table.write(column, value);
    table.save();
  }
  table.close();
  return StageOutcome::goOn();
}

}  // namespace norvel
