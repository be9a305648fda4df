#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/database.h"
#include "run/run_context.h"

namespace norvel {

// What the run stores of a box: the install folder as the run settled it (InstallPath), any other
// box's text trimmed.
std::string storedValue(const RunContext& run, SettingBox box);

// What a table takes of the run's settings (column names the table's member of the table of
// settings): each setting that has a column there, by column, as the run stores it.
std::map<int, std::string> settingColumnValues(const RunContext& run, SettingColumn column);

// The database steps a settings stage runs on one table of an installed database, each one a
// step of the run: a step that fails is recorded and the next one runs. A database or table that
// does not open stops the stage there: every later step would only fail for the same cause, so
// they are logged as not run and the cause's failure counts them. Actions name the database, the
// table and the ordinal, never a value written.
class SettingsTable {
 public:
  // relativePath begins with "/" and is joined to the run's stagedInstallation as it is (and to
  // InstallPath where the database is named); the table name is the stage's own, never input.
  SettingsTable(RunContext& run, std::string stage, const std::string& relativePath,
                std::string table);

  // Opens the connection and the table, adds a row when the table is empty, and tells whether a
  // row is current. A test that fails counts as held, so the steps it guards still run (and fail,
  // or, after a failed open, count as not run).
  bool openRow();
  // Writes one value into the current row.
  void write(int ordinal, const std::string& value);
  // Stores the row; a value a column refused is recorded as a failed write.
  void save();
  // Closes the table.
  void close();

 private:
  // Runs one step of the stage, or records it as not run once the stage has stopped.
  template <class Step>
  bool step(const std::string& action, Step&& work) {
    if (stopped_) {
      run_.steps.recordNotRun(stage_, action);
      return false;
    }
    return run_.steps.run(stage_, action, std::forward<Step>(work));
  }

  RunContext& run_;
  std::string stage_;
  std::string table_;
  std::string shownSource_;  // the database as the user knows it, below InstallPath
  std::string dataSource_;   // where it is written, below the run's stagedInstallation
  SettingsConnection connection_;
  SettingsRecordset recordset_;
  bool stopped_ = false;  // the database or the table did not open
};

}  // namespace norvel
