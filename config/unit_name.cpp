#include "config/unit_name.h"

#include "config/settings_table.h"

namespace norvel {

namespace {
constexpr char kStage[] = "服务器单位名称";
constexpr char kDatabase[] = "/date/serverfile.mdb";
constexpr char kTable[] = "unitName";
}  // namespace

StageOutcome writeUnitName(RunContext& run) {
  SettingsTable table(run, kStage, kDatabase, kTable);
  if (table.openRow()) {
    table.write(1, trimmedText(run.form, SettingBox::Organisation));
    table.save();
  }
  table.close();
  return StageOutcome::goOn();
}

}  // namespace norvel
