#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace norvel {

class FileSystem;

// The provider name a settings connection text must give; it stands for the SQLite store that
// the packages made for Linux ship under the .mdb names.
inline constexpr const char kSettingsProvider[] = "Microsoft.Jet.OLEDB.4.0";

// A connection text split into its parts: keys in lower case, keys and values without the spaces
// around them. A value may be put in double or single quotes (a quote inside is doubled), so
// that it can hold ";". Throws Failure for a part without "=", an empty key, a key given twice
// or an unclosed quote.
std::map<std::string, std::string> parseConnectionString(std::string_view text);

// The connection text for a database file: the provider and the data source, the path joined
// as it is. Only a path that would otherwise be read as something else (one holding ";", or
// beginning with a quote or a space) is quoted.
std::string settingsConnectionString(const std::string& dataSource);

// A connection to one settings database. `ConnectionString` is set first; Open() resolves its
// "Data Source" (a Windows-form path) through the drive map and opens the existing file.
class SettingsConnection {
 public:
  explicit SettingsConnection(const FileSystem& files) : files_(files) {}
  ~SettingsConnection();
  SettingsConnection(const SettingsConnection&) = delete;
  SettingsConnection& operator=(const SettingsConnection&) = delete;

  std::string ConnectionString;

  // Opens the database the connection text names. Never creates a file. Throws Failure for an
  // unknown provider, a missing data source, a file that is missing, unreadable or not a SQLite
  // database.
  void Open();
  bool isOpen() const { return db_ != nullptr; }
  // Closes the connection; a closed one may be opened again.
  void Close();

  sqlite3* handle() const { return db_; }

 private:
  const FileSystem& files_;
  sqlite3* db_ = nullptr;
};

// A value that the database refused when a row was saved; the row was saved without it.
struct RefusedValue {
  int ordinal;
  std::string reason;
};

// One table's rows as the settings stages write them: opened on "SELECT * FROM <table>", the
// first row (in rowid order) current, columns addressed by their ordinal in declared order.
// Written values are kept until Update() stores them, always bound as parameters.
class SettingsRecordset {
 public:
  SettingsRecordset() = default;
  SettingsRecordset(const SettingsRecordset&) = delete;
  SettingsRecordset& operator=(const SettingsRecordset&) = delete;

  // Opens the rows of the query's table on an open connection. The query must be
  // "SELECT * FROM " followed by a plain table name. Throws Failure for any other query, a closed
  // connection, or a table the database lacks.
  void Open(const std::string& query, SettingsConnection& connection);
  bool isOpen() const { return connection_ != nullptr; }

  // True when there is no current row: an empty table before AddNew(). (EOF itself is a macro.)
  bool Eof() const;
  // Starts a new row and makes it current; it is stored by Update().
  void AddNew();
  // The number of columns; ordinals run from 0 to fieldCount() - 1.
  int fieldCount() const;
  // Writes a value into the current row's column at the ordinal. Throws Failure when the table
  // has no such column or there is no current row.
  void SetField(int ordinal, const std::string& value);
  // Stores the current row: a new one is inserted with the values written (every other column
  // takes its default); an existing one has exactly the written columns changed. A value that a
  // column refuses is left out and returned; the rest are stored. Throws Failure (and stores
  // nothing) when the row cannot be stored at all.
  std::vector<RefusedValue> Update();
  // Closes the recordset; values written and not stored are dropped.
  void Close();

 private:
  void requireOpen() const;
  void insertNewRow(std::vector<RefusedValue>& refused);
  void updateColumns(long long rowid, std::vector<RefusedValue>& refused);

  SettingsConnection* connection_ = nullptr;
  std::string table_;
  std::vector<std::string> columns_;
  bool hasRow_ = false;  // a current row exists (existing or new)
  bool newRow_ = false;  // the current row is a pending new one
  long long rowid_ = 0;  // the current existing row
  std::map<int, std::string> written_;
};

}  // namespace norvel
