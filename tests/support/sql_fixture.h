#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norvel::test {

// One row of a table, each column as text; NULL gives no value.
using SqlRow = std::vector<std::optional<std::string>>;

// Runs SQL on a SQLite file, creating it and its folders. Throws std::runtime_error with the
// database's reason.
void executeSql(const std::filesystem::path& file, const std::string& sql);

// Makes a package database from one of the demo package's SQL files (demo/sql/<sqlName>): its
// tables, with the settings rows absent as shipped.
void makeDemoDatabase(const std::filesystem::path& file, const std::string& sqlName);

// Every row of a table in rowid order; no value when the file or the table cannot be read.
std::optional<std::vector<SqlRow>> tableRows(const std::filesystem::path& file,
                                             const std::string& table);

}  // namespace norvel::test
