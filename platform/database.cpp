/*
 * Backs the settings stages with SQLite. SettingsConnection opens an existing database file found
 * through the FileSystem's drive map. SettingsRecordset works on one table of an open connection
 * and holds a plain pointer to it, so the connection must stay open while the recordset is used.
 * Calls go Open on the connection, Open on the recordset, AddNew or setField, Update, then Close.
 * Written values are collected by column ordinal and stored by Update inside a savepoint; each
 * refused value is undone and reported on its own while the rest of the row is kept.
 */
#include "platform/database.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <utility>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace norvel {

namespace {

constexpr const char kConnectionNotOpen[] = "连接没有打开";
constexpr const char kRecordsetNotOpen[] = "记录集没有打开";
constexpr const char kNoCurrentRow[] = "没有当前行";
constexpr const char kNoSuchTable[] = "数据库中没有表 ";

// Allows letters, digits and underscore, not starting with a digit: Settings_2 passes, while
// 2Settings and my-table do not.
bool isPlainName(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Wraps the name in double quotes and doubles any quote inside, so a"b becomes "a""b". Column
// names come from the database and need not be plain.
std::string quoteIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The reason for the database's last failed call.
std::string engineReason(sqlite3* db) {
  return databaseErrorText(sqlite3_extended_errcode(db), sqlite3_system_errno(db),
                           sqlite3_errmsg(db));
}

// Masking keeps the primary code whether or not the code is extended: SQLITE_CONSTRAINT_NOTNULL,
// 1299, gives 1299 & 0xff = 19, which is SQLITE_CONSTRAINT.
bool isRefusal(int resultCode) {
  int primary = resultCode & 0xff;
  return primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH;
}

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    // The reason is taken before finalize, and finalize is harmless on the null statement that a
    // failed prepare leaves.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
      std::string reason = engineReason(db);
      sqlite3_finalize(statement_);
      throw Failure(reason);
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bindText(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away before the step. The
    // explicit length keeps any NUL bytes.
    sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
  }
  void bindInt64(int index, long long value) { sqlite3_bind_int64(statement_, index, value); }
  // Steps once; returns the result code (SQLITE_ROW, SQLITE_DONE or an error).
  int step() { return sqlite3_step(statement_); }
  sqlite3_stmt* get() const { return statement_; }
  // Returns the connection's last error, which means something only when read right after the
  // failing call, as the callers do.
  std::string error() const { return engineReason(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw Failure(engineReason(db));
}

// Every change of one Update() happens inside this savepoint, so that a failed row leaves the
// table as it was.
class Savepoint {
 public:
  Savepoint(sqlite3* db, std::string name) : db_(db), name_(std::move(name)) {
    execute(db_, "SAVEPOINT " + name_);
  }
  // A savepoint that was never released undoes every change made since it was set and then drops
  // itself, so leaving by an exception restores the data. Errors here are not checked.
  ~Savepoint() {
    if (open_) {
      sqlite3_exec(db_, ("ROLLBACK TO " + name_).c_str(), nullptr, nullptr, nullptr);
      sqlite3_exec(db_, ("RELEASE " + name_).c_str(), nullptr, nullptr, nullptr);
    }
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  void rollback() { execute(db_, "ROLLBACK TO " + name_); }
  // Releasing the outermost savepoint commits. Releasing a nested one merges its changes into the
  // outer savepoint, which can still undo them.
  void release() {
    execute(db_, "RELEASE " + name_);
    open_ = false;
  }

 private:
  sqlite3* db_;
  std::string name_;
  bool open_ = true;
};

// The engine names a missing table in English: this says it in the program's own words.
void requireTable(sqlite3* db, const std::string& name) {
  // COLLATE NOCASE matches the engine's case-insensitive table names, and views count because they
  // can be selected from like tables.
  Statement known(db,
                  "SELECT 1 FROM sqlite_schema WHERE type IN ('table', 'view') AND name = ? "
                  "COLLATE NOCASE");
  known.bindText(1, name);
  int rc = known.step();
  // No row means no such table; any other code is an engine error.
  if (rc == SQLITE_DONE) throw Failure(kNoSuchTable + name);
  if (rc != SQLITE_ROW) throw Failure(known.error());
}

}  // namespace

std::string settingsConnectionString(const std::string& dataSource) {
  // A plain path is joined as it is, for example C:\Data\set.mdb. The path a;b becomes Data
  // Source="a;b", and any quote inside is doubled.
  std::string text = std::string("Provider=") + kSettingsProvider + ";Data Source=";
  bool plain = dataSource.find(';') == std::string::npos && !dataSource.empty() &&
               dataSource.front() != ' ' && dataSource.back() != ' ' && dataSource.front() != '"' &&
               dataSource.front() != '\'';
  if (plain) return text + dataSource;
  text += '"';
  for (char c : dataSource) {
    if (c == '"') text += '"';
    text += c;
  }
  return text + '"';
}

SettingsConnection::~SettingsConnection() {
  Close();
}

void SettingsConnection::Open(const std::string& dataSource, Commits commits) {
  if (db_) throw Failure("连接已经打开");
  if (dataSource.empty()) throw Failure("连接没有指定数据源");

  std::string native = files_.nativePath(dataSource).string();
  sqlite3* db = nullptr;
  // No SQLITE_OPEN_CREATE: the database comes with the package, a missing one is an error.
  int rc = sqlite3_open_v2(native.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open may still hand back a handle, which holds the reason and must be closed.
    // Without a handle, only the text for the code is known.
    std::string reason = db ? engineReason(db) : databaseErrorText(rc, 0, sqlite3_errstr(rc));
    sqlite3_close(db);
    throw Failure(reason);
  }
  // A locked database is retried for up to two seconds before a call fails as busy.
  sqlite3_busy_timeout(db, 2000);
  // Opening reads nothing; reading the schema is what tells a database from any other file.
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    std::string reason = engineReason(db);
    sqlite3_close(db);
    throw Failure(reason);
  }
  if (commits == Commits::Staged) {
    sqlite3_exec(db, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF", nullptr, nullptr,
                 nullptr);
  }
  // The handle is kept only after every check has passed, so a failed Open leaves the connection
  // closed and ready for another try.
  db_ = db;
}

void SettingsConnection::Close() {
  // sqlite3_close_v2 puts off the real close until any statements still open are finalized.
  // Calling Close on a closed connection does nothing.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SettingsRecordset::Open(const std::string& tableName, SettingsConnection& connection) {
  if (connection_) throw Failure("记录集已经打开");
  if (!connection.isOpen()) throw Failure(kConnectionNotOpen);
  // The table name is put into SQL text, which parameters cannot carry, so only plain names are
  // allowed before quoting.
  if (!isPlainName(tableName)) throw Failure("表名只能由字母、数字和下划线组成");
  std::string table = quoteIdentifier(tableName);
  sqlite3* db = connection.handle();
  requireTable(db, tableName);

  std::vector<std::string> columns;
  {
    // The statement is prepared but never stepped; preparing alone gives the column names in
    // declared order.
    Statement all(db, "SELECT * FROM " + table);
    int count = sqlite3_column_count(all.get());
    for (int i = 0; i < count; ++i) columns.emplace_back(sqlite3_column_name(all.get(), i));
  }
  // The current row is the one with the lowest rowid. An empty table has no current row, and
  // rowid_ is 0.
  Statement first(db, "SELECT rowid FROM " + table + " ORDER BY rowid LIMIT 1");
  int rc = first.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw Failure(first.error());

  // Nothing is assigned until every step has succeeded, so a failed Open leaves the recordset
  // closed.
  connection_ = &connection;
  table_ = table;
  columns_ = std::move(columns);
  hasRow_ = rc == SQLITE_ROW;
  rowid_ = hasRow_ ? sqlite3_column_int64(first.get(), 0) : 0;
  newRow_ = false;
  written_.clear();
}

void SettingsRecordset::requireOpen() const {
  if (!connection_) throw Failure(kRecordsetNotOpen);
}

bool SettingsRecordset::Eof() const {
  requireOpen();
  return !hasRow_;
}

void SettingsRecordset::AddNew() {
  requireOpen();
  // Values written for the previous row and not yet stored are dropped.
  hasRow_ = true;
  newRow_ = true;
  written_.clear();
}

int SettingsRecordset::fieldCount() const {
  requireOpen();
  return static_cast<int>(columns_.size());
}

void SettingsRecordset::setField(int ordinal, const std::string& value) {
  requireOpen();
  if (!hasRow_) throw Failure(kNoCurrentRow);
  if (ordinal < 0 || ordinal >= static_cast<int>(columns_.size()))
    throw Failure("表中没有序号为 " + std::to_string(ordinal) + " 的列");
  // A second write to the same ordinal replaces the first. The map keeps ordinals in ascending
  // order, which sets the column order of an insert.
  written_[ordinal] = value;
}

std::vector<RefusedValue> SettingsRecordset::Update() {
  requireOpen();
  if (!hasRow_) throw Failure(kNoCurrentRow);
  std::vector<RefusedValue> refused;
  // If storing throws, leaving this scope rolls back the whole row. A SAVEPOINT outside a
  // transaction starts one, so release() commits.
  Savepoint row(connection_->handle(), "settings_row");
  if (newRow_) {
    insertNewRow(refused);
  } else {
    updateColumns(rowid_, refused);
  }
  row.release();
  // After an insert the stored row stays current with its new rowid, so later writes update it.
  newRow_ = false;
  written_.clear();
  return refused;
}

void SettingsRecordset::insertNewRow(std::vector<RefusedValue>& refused) {
  sqlite3* db = connection_->handle();
  std::string names, placeholders;
  // For example, values at ordinals 0 and 2 give a list of those two quoted column names and
  // VALUES (?, ?), bound below in the same ascending order.
  for (const auto& [ordinal, value] : written_) {
    if (!names.empty()) {
      names += ", ";
      placeholders += ", ";
    }
    names += quoteIdentifier(columns_[ordinal]);
    placeholders += "?";
  }
  std::string sql =
      "INSERT INTO " + table_ +
      (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + placeholders + ")");
  int rc;
  std::string reason;
  {
    Statement insert(db, sql);
    int index = 1;
    for (const auto& entry : written_) insert.bindText(index++, entry.second);
    rc = insert.step();
    reason = insert.error();
  }
  if (rc == SQLITE_DONE) {
    rowid_ = sqlite3_last_insert_rowid(db);
    return;
  }
  // Any other error fails the whole row, and so does a refused insert that had no values.
  if (!isRefusal(rc) || names.empty()) throw Failure(reason);

  // Some value was refused: store the row with its defaults, then each value on its own, so
  // that only the refused ones are left out.
  Statement empty(db, "INSERT INTO " + table_ + " DEFAULT VALUES");
  // If even a row of defaults is refused, the reason reported is the one from the first insert.
  if (empty.step() != SQLITE_DONE) throw Failure(reason);
  rowid_ = sqlite3_last_insert_rowid(db);
  updateColumns(rowid_, refused);
}

void SettingsRecordset::updateColumns(long long rowid, std::vector<RefusedValue>& refused) {
  sqlite3* db = connection_->handle();
  for (const auto& [ordinal, value] : written_) {
    // Each column has its own nested savepoint, so a refused value is undone by this destructor
    // alone while the other columns stay.
    Savepoint column(db, "settings_column");
    Statement update(db, "UPDATE " + table_ + " SET " + quoteIdentifier(columns_[ordinal]) +
                             " = ? WHERE rowid = ?");
    update.bindText(1, value);
    update.bindInt64(2, rowid);
    int rc = update.step();
    if (rc == SQLITE_DONE) {
      column.release();
    } else if (isRefusal(rc)) {
      // The ordinal and the engine's reason go back to the caller, and the row is still stored.
      refused.push_back({ordinal, update.error()});
    } else {
      // Any other error throws, and the row savepoint in Update then undoes every column.
      throw Failure(update.error());
    }
  }
}

void SettingsRecordset::Close() {
  // Closing a recordset that is already closed throws. The connection stays open.
  requireOpen();
  connection_ = nullptr;
  table_.clear();
  columns_.clear();
  hasRow_ = newRow_ = false;
  written_.clear();
}

}  // namespace norvel
