/*
 * Shared by the settings stages. settingColumnValues gathers, for one table, each setting row that
 * has a column there. A SettingsTable is then driven through openRow, write, save and close in
 * that order. Every action goes through step(), so a failed database or table open marks every
 * later action as not run. Values are written to the target folder's copy, while actions and logs
 * name the copy below InstallPath.
 */
#include "config/settings_table.h"

#include <utility>

#include "platform/drive_map.h"
#include "platform/text_encoding.h"

namespace norvel {

std::string storedValue(const RunContext& run, SettingBox box) {
  return box == SettingBox::InstallFolder ? run.InstallPath : run.settings.trimmed(box);
}

std::map<int, std::string> settingColumnValues(const RunContext& run, SettingColumn column) {
  std::map<int, std::string> values;
  for (const SettingRow& setting : kSettingRows) {
    // kNoColumn marks settings this table does not take. emplace keeps the first row's value if
    // two rows name one column.
    if (setting.*column != kNoColumn)
      values.emplace(setting.*column, storedValue(run, setting.box));
  }
  return values;
}

SettingsTable::SettingsTable(RunContext& run, std::string stage, const std::string& relativePath,
                             std::string table)
    : run_(run),
      stage_(std::move(stage)),
      table_(std::move(table)),
      shownSource_(run.InstallPath + relativePath),
      dataSource_(run.targetFolder() + relativePath),
      connection_(run.services.files) {}

bool SettingsTable::openRow() {
  run_.services.log.info("connection: " + settingsConnectionString(shownSource_));
  if (!step("打开 " + windowsForm(shownSource_), [&] {
        // A staged run commits to the staging copy; otherwise the commit is durable.
        connection_.Open(dataSource_, run_.writesToStaging()
                                          ? SettingsConnection::Commits::Staged
                                          : SettingsConnection::Commits::Durable);
      }))
    stopped_ = true;
  if (!step("打开表 " + table_, [&] { recordset_.Open(table_, connection_); })) stopped_ = true;
  // A test that fails counts as held: the steps it guards run, and fail in turn.
  bool empty = true;
  step("检查表 " + table_ + " 是否为空", [&] { empty = recordset_.Eof(); });
  // A table that already has rows gets none added, so the stage writes into whichever row is
  // current.
  if (empty) step("在表 " + table_ + " 中添加一行", [&] { recordset_.AddNew(); });
  bool current = true;
  // Defaults to true, so a failed test still lets the caller run its writes.
  step("检查表 " + table_ + " 的当前行", [&] { current = !recordset_.Eof(); });
  return current;
}

void SettingsTable::write(int ordinal, const std::string& value) {
  step("写入 " + table_ + " 第 " + std::to_string(ordinal) + " 列",
       [&] { recordset_.setField(ordinal, value); });
}

void SettingsTable::save() {
  step("保存表 " + table_ + " 的行", [&] {
    // Each column Update refused is recorded as a failed write with the same action text write()
    // uses. The save step itself still counts as done.
    for (const auto& refused : recordset_.Update())
      run_.steps.record(stage_, "写入 " + table_ + " 第 " + std::to_string(refused.ordinal) + " 列",
                        refused.reason);
    run_.services.log.info(stage_ + ": 已保存 " + shownSource_ + " 表 " + table_ + " 的行");
  });
}

void SettingsTable::close() {
  // Runs even after a stop, so a failed open also shows the close as not run.
  step("关闭表 " + table_, [&] { recordset_.Close(); });
}

}  // namespace norvel
