#pragma once

#include <string>

#include "platform/database.h"
#include "platform/run_context.h"

namespace norvel {

// The text of a box trimmed as every stage trims it (trimSetting): spaces inside stay.
std::string trimmedText(const Form& form, SettingBox box);

// The database steps a settings stage runs on one table of an installed database, each one a
// step of the run: a step that fails is recorded and the next one runs, so a database that
// cannot be opened makes each later step fail in turn. Actions name the database, the table and
// the ordinal, never a value written.
class SettingsTable {
 public:
  // relativePath begins with "/" and is joined to InstallPath as it is; the table name is the
  // stage's own, never input.
  SettingsTable(RunContext& run, std::string stage, const std::string& relativePath,
                std::string table);

  // Opens the connection and the table, adds a row when the table is empty, and tells whether a
  // row is current. A test that fails counts as held, so the steps it guards still run (and fail).
  bool openRow();
  // Writes one value into the current row.
  void write(int ordinal, const std::string& value);
  // Stores the row; a value a column refused is recorded as a failed write.
  void save();
  // Closes the table.
  void close();

 private:
  RunContext& run_;
  std::string stage_;
  std::string table_;
  std::string dataSource_;
  SettingsConnection connection_;
  SettingsRecordset recordset_;
};

}  // namespace norvel
