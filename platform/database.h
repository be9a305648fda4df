#pragma once

#include <map>
#include <string>
#include <vector>

struct sqlite3;

namespace norvel {

class FileSystem;

// The provider name a settings connection text must give; it stands for the SQLite store that
// the packages made for Linux ship under the .mdb names.
inline constexpr const char kSettingsProvider[] = "Microsoft.Jet.OLEDB.4.0";

// The connection text for a database file, as the original set it and the log records it: the
// provider and the data source, the path joined as it is. Only a path that would otherwise be read
// as something else (one holding ";", or beginning with a quote or a space) is quoted.
std::string settingsConnectionString(const std::string& dataSource);

// A connection to one settings database: Open() resolves the data source (a Windows-form path)
// through the drive map and opens the existing file.
class SettingsConnection {
 public:
  explicit SettingsConnection(const FileSystem& files) : files_(files) {}
  ~SettingsConnection();
  SettingsConnection(const SettingsConnection&) = delete;
  SettingsConnection& operator=(const SettingsConnection&) = delete;

  // How the commits of a connection reach the disk. Staged: the database is a copy in a staging
  // folder that nothing uses before the run puts the folder in place, and a run that fails or is
  // killed before that discards the folder whole; its commits need neither a journal on disk nor
  // a flush each.
  enum class Commits { Durable, Staged };
  // Opens the database file. Never creates a file. Throws Failure for an empty path, a file that
  // is missing, unreadable or not a SQLite database.
  void Open(const std::string& dataSource, Commits commits = Commits::Durable);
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

// One table's rows as the settings stages write them (the original's "SELECT * FROM <table>"): the
// first row (in rowid order) current, columns addressed by their ordinal in declared order.
// Written values are kept until Update() stores them, always bound as parameters.
class SettingsRecordset {
 public:
  SettingsRecordset() = default;
  SettingsRecordset(const SettingsRecordset&) = delete;
  SettingsRecordset& operator=(const SettingsRecordset&) = delete;

  // Opens the rows of a table on an open connection. Throws Failure for a name that is not a plain
  // table name, a closed connection, or a table the database lacks.
  void Open(const std::string& table, SettingsConnection& connection);
  bool isOpen() const { return connection_ != nullptr; }

  // True when there is no current row: an empty table before AddNew(). (EOF itself is a macro.)
  bool Eof() const;
  // Starts a new row and makes it current; it is stored by Update().
  void AddNew();
  // The number of columns; ordinals run from 0 to fieldCount() - 1.
  int fieldCount() const;
  // Writes a value into the current row's column at the ordinal. Throws Failure when the table
  // has no such column or there is no current row.
  void setField(int ordinal, const std::string& value);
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
