/*
 * Builds and reads SQLite databases for tests. executeSql runs a script on a file, creating its
 * folders and the database as needed. makeDemoDatabase feeds it a demo script from the source
 * tree. tableRows reads a table back as text.
 */
#include "sql_fixture.h"

#include <sqlite3.h>

#include <stdexcept>

#include "temp_folder.h"

namespace norvel::test {

void executeSql(const std::filesystem::path& file, const std::string& sql) {
  // sqlite3_open creates the database file but not its folders.
  std::filesystem::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  int rc = sqlite3_open(file.c_str(), &db);
  char* message = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // sqlite3_exec's message is the more specific one; when the open itself failed there is none, so
  // the code's text is used.
  std::string reason = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  // The handle is closed on every path, failed opens included, before the error is thrown.
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("SQL on " + file.string() + ": " + reason);
}

void makeDemoDatabase(const std::filesystem::path& file, const std::string& sqlName) {
  const std::filesystem::path sqlFile = sourceFolder() / "demo" / "sql" / sqlName;
  const std::string sql = readFile(sqlFile);
  // An empty script stops the test with the script's path instead of leaving an empty database.
  if (sql.empty()) throw std::runtime_error("no demo SQL " + sqlFile.string());
  executeSql(file, sql);
}

std::optional<std::vector<SqlRow>> tableRows(const std::filesystem::path& file,
                                             const std::string& table) {
  std::optional<std::vector<SqlRow>> rows;
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  // Quoting the table name lets names with spaces or non-ASCII letters through. Ordering by rowid
  // gives the same order on every read.
  const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
  // Gives nullopt when the file cannot be opened read-only or the statement fails, for example on
  // a missing table. An empty table gives an empty vector.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    rows.emplace();
    while (sqlite3_step(statement) == SQLITE_ROW) {
      SqlRow row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        // Every value is read as text, so a number comes back in its text form and an SQL NULL
        // becomes nullopt.
        const unsigned char* text = sqlite3_column_text(statement, column);
        row.push_back(text != nullptr
                          ? std::optional<std::string>(reinterpret_cast<const char*>(text))
                          : std::nullopt);
      }
      rows->push_back(std::move(row));
    }
  }
  // Both calls also run when open or prepare failed, and they accept a null statement.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

}  // namespace norvel::test
