#include "config/settings_table.h"

#include <utility>

namespace norvel {

std::string trimmedText(const Form& form, TextBox box) {
  std::string text = form.text(box);
  auto begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

SettingsTable::SettingsTable(RunContext& run, std::string stage, const std::string& relativePath,
                             std::string table)
    : run_(run),
      stage_(std::move(stage)),
      table_(std::move(table)),
      dataSource_(run.InstallPath + relativePath),
      connection_(run.services.files) {}

bool SettingsTable::openRow() {
  connection_.ConnectionString = settingsConnectionString(dataSource_);
  if (!step("打开 " + dataSource_, [&] { connection_.Open(); })) stopped_ = true;
  if (!step("打开表 " + table_, [&] { recordset_.Open("SELECT * FROM " + table_, connection_); }))
    stopped_ = true;
  // A test that fails counts as held: the steps it guards run, and fail in turn.
  bool empty = true;
  step("检查表 " + table_ + " 是否为空", [&] { empty = recordset_.Eof(); });
  if (empty) step("在表 " + table_ + " 中添加一行", [&] { recordset_.AddNew(); });
  bool current = true;
  step("检查表 " + table_ + " 的当前行", [&] { current = !recordset_.Eof(); });
  return current;
}

void SettingsTable::write(int ordinal, const std::string& value) {
  step("写入 " + table_ + " 第 " + std::to_string(ordinal) + " 列",
       [&] { recordset_.SetField(ordinal, value); });
}

void SettingsTable::save() {
  step("保存表 " + table_ + " 的行", [&] {
    for (const auto& refused : recordset_.Update())
      run_.steps.record(stage_, "写入 " + table_ + " 第 " + std::to_string(refused.ordinal) + " 列",
                        refused.reason);
    run_.services.log.info(stage_ + ": 已保存 " + dataSource_ + " 表 " + table_ + " 的行");
  });
}

void SettingsTable::close() {
  step("关闭表 " + table_, [&] { recordset_.Close(); });
}

}  // namespace norvel
