/*
 * Checks the configuration stages against real SQLite files placed under a temporary drive c:,
 * along with splitAddress and settingsConnectionString. Each stage test gives a RunContext from
 * StageFixture setting texts padded with spaces. It runs writeClientDatabase and
 * finishClientInstallation, or the three server writers in turn. It then reads back the table rows
 * in rowid order, the recorded step failures, the messages shown and the commands started.
 * Together the tests show that a stage updates only the first row or inserts one into an empty
 * table, records each refused step on its own, and still reaches the closing message.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/address_split.h"
#include "config/administrator_account.h"
#include "config/client_database.h"
#include "config/station_table.h"
#include "config/unit_name.h"
#include "install/closing_messages.h"
#include "install/run.h"
#include "platform/database.h"
#include "support/recording_services.h"
#include "support/run_fixture.h"
#include "support/sql_fixture.h"
#include "support/stage_fixture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

using test::executeSql;
using test::readFile;
using test::StageFixture;
using test::TempFolder;
using test::writeFile;
using Row = test::SqlRow;

// The install path in Windows form. The fixture's drive c: maps it to stage.driveC()/NorvelFile,
// where the database files lie.
constexpr char kInstallPath[] = "c:\\NorvelFile";
// The password mixes a semicolon, both quote kinds and spaces. The refused-value test searches the
// log for its "pw;" start.
constexpr char kPassword[] = "pw; 'x\" 9";

// Every row of a table in rowid order; none when it cannot be read.
std::vector<Row> rowsOf(const fs::path& file, const std::string& table) {
  // value_or turns an unreadable file or table into no rows, so a comparison fails instead of the
  // test stopping.
  return test::tableRows(file, table).value_or(std::vector<Row>{});
}

// The demo package's SQL text.
std::string demoSql(const std::string& name) {
  return readFile(test::sourceFolder() / "demo" / "sql" / name);
}

// A Row from plain texts; "<null>" stands for no value.
Row row(std::initializer_list<const char*> values) {
  // "<null>" becomes an empty optional, matching a column read back as SQL NULL.
  Row result;
  for (const char* value : values)
    result.push_back(std::string(value) == "<null>" ? std::nullopt
                                                    : std::optional<std::string>(value));
  return result;
}

TEST(SplitAddress, SplitsOnTheFirstThreeDotsFromTheLeft) {
  // Surrounding whitespace is trimmed, including the tab and the trailing multibyte character, but
  // inner spaces stay, as in "1 0". The split uses the first three dots, and anything after the
  // third dot stays in the fourth part ("1.5"). The last piece is always the fourth part; with
  // fewer dots the missing middle parts are none, so "10.0.1" gives 10, 0, none, 1. An empty part
  // "" differs from none.
  const std::optional<std::string> none;
  struct Case {
    const char* address;
    AddressParts parts;
  } cases[] = {
      {"192.168.0.10", {"192", "168", "0", "10"}},
      {" 10.0.0.1 ", {"10", "0", "0", "1"}},
      {"\t10.0.0.1\xE3\x80\x80", {"10", "0", "0", "1"}},
      {"10.0.0.1.5", {"10", "0", "0", "1.5"}},
      {"10.0.1", {"10", "0", none, "1"}},
      {"10.1", {"10", none, none, "1"}},
      {".1.2.3", {"", "1", "2", "3"}},
      {"10.0.0.", {"10", "0", "0", ""}},
      {"1 0. 2 .x.y", {"1 0", " 2 ", "x", "y"}},
      {"...", {"", "", "", ""}},
      {"nodot", {none, none, none, "nodot"}},
      {"   ", {none, none, none, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitAddress(c.address), c.parts) << c.address;
}

TEST(ConnectionString, IsTheProviderAndTheDataSourceQuotedOnlyWhenItMustBe) {
  // The data source is quoted only when it holds a semicolon or a double quote, and quotes inside
  // it are doubled. An apostrophe alone needs no quoting.
  EXPECT_EQ(settingsConnectionString("c:\\NorvelFile/date/unitlib.mdb"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\NorvelFile/date/unitlib.mdb");
  EXPECT_EQ(settingsConnectionString("c:\\a;Provider=x/date/u.mdb"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"c:\\a;Provider=x/date/u.mdb\"");
  EXPECT_EQ(settingsConnectionString("\"c:\\q\"/u.mdb"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"\"\"c:\\q\"\"/u.mdb\"");
  EXPECT_EQ(settingsConnectionString("c:\\it's/u.mdb"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\it's/u.mdb");
}

// One stage run on real SQLite files below a temporary drive c:.
class DatabaseStageTest : public ::testing::Test {
 protected:
  DatabaseStageTest() {
    run.InstallPath = kInstallPath;
    // Most texts carry leading or trailing spaces to show that the stages trim them. The double
    // space inside the organisation survives, as the expected rows show.
    settings.setText(SettingBox::Organisation, "  Norvel  Office ");
    settings.setText(SettingBox::FilePort, " 30050 ");
    settings.setText(SettingBox::ServerCardAddress, " 192.168.0.10 ");
    settings.setText(SettingBox::MessagePort, "20080");
    settings.setText(SettingBox::AdministratorName, " Wang Wei ");
    settings.setText(SettingBox::Password, std::string(" ") + kPassword + " ");
    settings.setText(SettingBox::ClientServerAddress, "  server one ");
    settings.setText(SettingBox::ClientServerPort, " 20080");
  }

  fs::path installFolder() const { return stage.driveC() / "NorvelFile"; }
  fs::path clientDatabase() const { return installFolder() / "date" / "unitlib.mdb"; }
  fs::path serverDatabase() const { return installFolder() / "date" / "serverfile.mdb"; }

  std::vector<std::string> failedActions() const {
    std::vector<std::string> actions;
    for (const auto& failure : run.steps.failures()) actions.push_back(failure.action);
    return actions;
  }
  std::string logText() const {
    std::string text;
    for (const auto& line : log.lines()) text += line + "\n";
    return text;
  }

  // stage is declared first so that it is built before the reference members below bind to its
  // parts, which happens in declaration order.
  StageFixture stage;
  RecordingMessageBox& messages = stage.messages;
  RecordingCommandRunner& commands = stage.commands;
  InstallLog& log = stage.log;
  MemoryForm& form = stage.form;
  RunSettings& settings = stage.settings;
  RunServices& services = stage.run.services;
  RunContext& run = stage.run;
};

// The row the client stage writes. It holds the id, then the trimmed server address and port,
// 20010, the install path, thirteen Y flags and a sound file path. The 20th value is left NULL,
// because the stage writes ordinals 1 to 18 and nothing after.
const Row kClientRow = row({"1",
                            "server one",
                            "20080",
                            "20010",
                            "c:\\NorvelFile",
                            "Y",
                            "Y",
                            "Y",
                            "Y",
                            "Y",
                            "Y",
                            "Y",
                            "Y",
                            "Y",
                            "Y",
                            "Y",
                            "Y",
                            "Y",
                            "c:\\NorvelFile\\Music\\security.wav",
                            "<null>"});

TEST_F(DatabaseStageTest, ClientStageFillsAnEmptyTableAndFinishesWithMessageAndFileManager) {
  // The demo schema gives an empty IP table, so the stage inserts row 1.
  executeSql(clientDatabase(), demoSql("unitlib.sql"));

  writeClientDatabase(run);
  finishClientInstallation(run);

  EXPECT_EQ(rowsOf(clientDatabase(), "IP"), std::vector<Row>{kClientRow});
  // The streamed message is built only when the expectation fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(run.steps.failures().empty()) << failedActions().front();
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text,
            "安装结束,请启动软件(双击文件 c:\\NorvelFile\\NorVelT.exe "
            ")并注册，在通过管理员审核后，软件即可正常使用。");
  EXPECT_EQ(messages.shown()[0].buttons, MessageButtons::OkOnly);
  EXPECT_EQ(messages.shown()[0].caption, "提示");
  ASSERT_EQ(commands.started().size(), 1u);
  // The command line keeps two spaces between explorer.exe and the path, and the log records it
  // the same way.
  EXPECT_EQ(commands.started()[0].commandLine, "explorer.exe  c:\\NorvelFile");
  EXPECT_EQ(commands.started()[0].windowStyle, WindowStyle::MaximizedFocus);
  EXPECT_NE(logText().find("command: explorer.exe  c:\\NorvelFile"), std::string::npos);
}

TEST_F(DatabaseStageTest, ClientStageOverwritesOnlyTheFirstRowsWrittenOrdinals) {
  std::string columns;
  for (int i = 1; i <= 20; ++i) columns += ", c" + std::to_string(i) + " TEXT";
  // Row 7 is first by rowid and gets ordinals 1 to 18. Its c19 and c20 keep their values, and row
  // 9 stays as it was, c2 included.
  executeSql(clientDatabase(), "CREATE TABLE IP (id INTEGER PRIMARY KEY" + columns +
                                   ");"
                                   "INSERT INTO IP (id, c1, c19, c20) VALUES (7, 'old', 'keep19', "
                                   "'keep20');"
                                   "INSERT INTO IP (id, c1, c5) VALUES (9, 'second', 'second');");

  writeClientDatabase(run);
  finishClientInstallation(run);

  auto rows = rowsOf(clientDatabase(), "IP");
  ASSERT_EQ(rows.size(), 2u);
  Row expected = kClientRow;
  // The expected row is kClientRow with id 7, with c19's old value in place of NULL, and with c20
  // appended because this table has 21 columns.
  expected[0] = "7";
  expected[19] = "keep19";
  expected.push_back("keep20");
  EXPECT_EQ(rows[0], expected);
  EXPECT_EQ(rows[1][1], "second");
  EXPECT_EQ(rows[1][5], "second");
  EXPECT_EQ(rows[1][2], std::nullopt);
  EXPECT_TRUE(run.steps.failures().empty());
}

TEST_F(DatabaseStageTest, ATableWithFewerColumnsStillSavesTheOnesItHas) {
  executeSql(clientDatabase(),
             "CREATE TABLE IP (id INTEGER PRIMARY KEY, address TEXT, port TEXT, local TEXT);");

  writeClientDatabase(run);
  finishClientInstallation(run);

  // With only three columns after id, ordinals 1 to 3 are saved. Each of ordinals 4 to 18 fails on
  // its own, fifteen failures, yet the row is still stored.
  EXPECT_EQ(rowsOf(clientDatabase(), "IP"),
            std::vector<Row>{row({"1", "server one", "20080", "20010"})});
  std::vector<std::string> expected;
  for (int ordinal = 4; ordinal <= 18; ++ordinal)
    expected.push_back("写入 IP 第 " + std::to_string(ordinal) + " 列");
  EXPECT_EQ(failedActions(), expected);
}

// A database that cannot be used makes each later step of the stage fail; every failure is
// recorded, no file is created, and the run still reaches the closing message.
// A database or table that does not open is the one failure of the stage: the steps after it are
// logged as not run and counted on it; the closing message still follows.
TEST_F(DatabaseStageTest, AnUnusableDatabaseStopsItsStageAndTheRunGoesOn) {
  // Not run after a failed connection: the table, the two row tests, the new row, 18 values,
  // the save and the close; after a failed table, all but the table.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* action;
    const char* reason;
    std::size_t stepsNotRun;
  } cases[] = {
      {"missing file", [](const fs::path&) {}, "打开 c:\\NorvelFile\\date\\unitlib.mdb",
       "没有那个文件或目录", 24},
      {"not a database", [](const fs::path& f) { writeFile(f, std::string(4096, 'x')); },
       "打开 c:\\NorvelFile\\date\\unitlib.mdb", "文件不是数据库", 24},
      {"missing table",
       [](const fs::path& f) { executeSql(f, "CREATE TABLE other (id INTEGER PRIMARY KEY);"); },
       "打开表 IP", "数据库中没有表 IP", 23},
  };
  // Each case starts from a removed install folder and builds only the database file its make
  // function writes, which for the first case is none.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(installFolder());
    fs::create_directories(clientDatabase().parent_path());
    c.make(clientDatabase());
    // The existence and bytes taken here are compared after the run, to show the stage neither
    // creates nor changes the file.
    bool existed = fs::exists(clientDatabase());
    std::string before = readFile(clientDatabase());
    InstallLog stageLog;
    // A fresh RunContext with its own log, so only this case's not-run lines are counted.
    RunContext localRun{settings, form, services, StepRecorder(stageLog), messages};
    localRun.InstallPath = kInstallPath;
    // Messages are cleared so that each case must show exactly one closing message.
    messages.clear();

    writeClientDatabase(localRun);
    finishClientInstallation(localRun);

    // Only the opening step counts as a failure; every later step is logged as not run instead.
    ASSERT_EQ(localRun.steps.failures().size(), 1u);
    EXPECT_EQ(localRun.steps.failures()[0].action, c.action);
    EXPECT_EQ(localRun.steps.failures()[0].reason, c.reason);
    EXPECT_EQ(localRun.steps.failures()[0].stepsNotRun, c.stepsNotRun);
    std::vector<std::string> notRun;
    for (const auto& line : stageLog.lines())
      if (line.find("not run: 客户机数据库: ") != std::string::npos) notRun.push_back(line);
    ASSERT_EQ(notRun.size(), c.stepsNotRun);
    // The last three not-run lines are the 18th value, the save and the close, in stage order.
    EXPECT_NE(notRun[notRun.size() - 3].find("写入 IP 第 18 列"), std::string::npos);
    EXPECT_NE(notRun.back().find("关闭表 IP"), std::string::npos) << notRun.back();
    EXPECT_EQ(fs::exists(clientDatabase()), existed);
    EXPECT_EQ(readFile(clientDatabase()), before);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].caption, "提示");
  }
}

TEST_F(DatabaseStageTest, ServerStagesFillEmptyTables) {
  executeSql(serverDatabase(), demoSql("serverfile.sql"));
  // "10.0.1" splits into 10, 0, none and 1. The missing third part is not written, so that column
  // keeps its empty default.
  settings.setText(SettingBox::ServerCardAddress, "10.0.1");

  writeStationTable(run);
  writeAdministratorAccount(run);
  writeUnitName(run);

  EXPECT_TRUE(run.steps.failures().empty()) << failedActions().front();
  // The third part has no value: its column keeps its default.
  EXPECT_EQ(rowsOf(serverDatabase(), "userID"),
            std::vector<Row>{row({"1", "Norvel  Office", "20080", "30050", "10", "0", "", "1",
                                  "00:00:00:00:00:00", "-"})});
  // A new account row holds the trimmed name and password, the organisation and fixed texts, with
  // the last column left NULL.
  EXPECT_EQ(rowsOf(serverDatabase(), "username"),
            std::vector<Row>{row({"1", "Wang Wei", "Norvel  Office", "管理员", "--", "F", kPassword,
                                  "Y", "N", "2", "ABCDE", "ABCDE", "Y", "Y", "<null>"})});
  EXPECT_EQ(rowsOf(serverDatabase(), "unitName"), std::vector<Row>{row({"1", "Norvel  Office"})});
}

TEST_F(DatabaseStageTest, ServerStagesOverwriteOnlyTheFirstRow) {
  executeSql(serverDatabase(), demoSql("serverfile.sql") +
                                   "INSERT INTO userID (id, address3, remark) VALUES (5, 'old3', "
                                   "'x');"
                                   "INSERT INTO userID (id, unitName) VALUES (6, 'other');"
                                   "INSERT INTO username (id, userName, lastLogin) VALUES (3, "
                                   "'old', 'yesterday');"
                                   "INSERT INTO username (id, userName) VALUES (4, 'clerk');"
                                   "INSERT INTO unitName VALUES (2, 'old'), (8, 'other');");
  // "10.1" leaves parts two and three empty. In row 5 the second address column keeps its empty
  // default and address3 keeps old3, while the other columns are overwritten.
  settings.setText(SettingBox::ServerCardAddress, "10.1");

  writeStationTable(run);
  writeAdministratorAccount(run);
  writeUnitName(run);

  EXPECT_TRUE(run.steps.failures().empty()) << failedActions().front();
  auto stations = rowsOf(serverDatabase(), "userID");
  ASSERT_EQ(stations.size(), 2u);
  EXPECT_EQ(stations[0], row({"5", "Norvel  Office", "20080", "30050", "10", "", "old3", "1",
                              "00:00:00:00:00:00", "-"}));
  EXPECT_EQ(stations[1][1], "other");
  auto accounts = rowsOf(serverDatabase(), "username");
  ASSERT_EQ(accounts.size(), 2u);
  // The last column keeps "yesterday", since the stage writes no value there. Rows 4, 6 and 8 stay
  // untouched.
  EXPECT_EQ(accounts[0], row({"3", "Wang Wei", "Norvel  Office", "管理员", "--", "F", kPassword,
                              "Y", "N", "2", "ABCDE", "ABCDE", "Y", "Y", "yesterday"}));
  EXPECT_EQ(accounts[1][1], "clerk");
  EXPECT_EQ(rowsOf(serverDatabase(), "unitName"),
            (std::vector<Row>{row({"2", "Norvel  Office"}), row({"8", "other"})}));
}

TEST_F(DatabaseStageTest, ValuesWithQuotesAndSemicolonsAreStoredLiterally) {
  executeSql(serverDatabase(), demoSql("serverfile.sql"));
  // SQL-looking text with quotes, semicolons and a comment marker. It must come back unchanged
  // from all three tables, and userID must still be readable.
  const std::string name = "O'Brien \"Ltd\"; DROP TABLE userID; --";
  settings.setText(SettingBox::Organisation, name);

  writeStationTable(run);
  writeAdministratorAccount(run);
  writeUnitName(run);

  EXPECT_TRUE(run.steps.failures().empty());
  EXPECT_EQ(rowsOf(serverDatabase(), "userID").at(0)[1], name);
  EXPECT_EQ(rowsOf(serverDatabase(), "username").at(0)[2], name);
  EXPECT_EQ(rowsOf(serverDatabase(), "unitName").at(0)[1], name);
}

// A refused value is left out alone and recorded without the value; the rest of the row is
// stored, whether the row is new or already there.
TEST_F(DatabaseStageTest, ARefusedValueIsDroppedAloneAndTheRestIsStored) {
  // Runs once on an empty table, so the stage inserts, and once with an existing row, so it
  // updates.
  for (const char* existing : {"", "INSERT INTO username (id, userName) VALUES (4, 'old');"}) {
    SCOPED_TRACE(existing);
    fs::remove_all(installFolder());
    std::string schema = demoSql("serverfile.sql");
    const std::string column = "password TEXT NOT NULL DEFAULT ''";
    auto at = schema.find(column);
    ASSERT_NE(at, std::string::npos);
    // The CHECK is inserted right after the password column's definition, so any password of four
    // or more characters is refused; the trimmed kPassword has nine.
    schema.insert(at + column.size(), " CHECK (length(password) < 4)");
    executeSql(serverDatabase(), schema + existing);
    // This RunContext writes to the fixture's log, so the final search covers both passes.
    RunContext localRun{settings, form, services, StepRecorder(log), messages};
    localRun.InstallPath = kInstallPath;

    writeAdministratorAccount(localRun);

    ASSERT_EQ(localRun.steps.failures().size(), 1u);
    EXPECT_EQ(localRun.steps.failures()[0].action, "写入 username 第 6 列");
    auto accounts = rowsOf(serverDatabase(), "username");
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0][1], "Wang Wei");
    // The refused password leaves the column at its '' default, while a later column such as index
    // 13 is still written.
    EXPECT_EQ(accounts[0][6], "");
    EXPECT_EQ(accounts[0][13], "Y");
  }
  EXPECT_EQ(logText().find("pw;"), std::string::npos) << logText();
}

// A whole client run whose package brings its database, and one whose package lacks it.
TEST(ClientRun, WritesThePackagesDatabaseOrReportsItMissingAndStillCloses) {
  // Runs a whole client install through RunFixture, once with the package's database and once
  // without it.
  for (bool withDatabase : {true, false}) {
    SCOPED_TRACE(withDatabase ? "with database" : "without database");
    test::RunFixture fixture;
    fixture.fillValidSettings();
    test::writeFile(fixture.clientPackage() / "NorVelT.exe", "exe");
    if (withDatabase) fixture.addClientDatabase();

    RunResult result = fixture.run();

    fs::path installed = fixture.driveC() / "NorvelFile" / "date" / "unitlib.mdb";
    EXPECT_EQ(fs::exists(installed), withDatabase) << fixture.logText();
    auto texts = fixture.messages.texts();
    auto closing = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
      return text.rfind("安装结束,请启动软件(双击文件 c:\\NorvelFile\\NorVelT.exe", 0) == 0;
    });
    EXPECT_NE(closing, texts.end());
    if (withDatabase) {
      EXPECT_EQ(rowsOf(installed, "IP").size(), 1u);
      EXPECT_EQ(rowsOf(installed, "IP").at(0)[1], "192.168.1.10");
    } else {
      // One cause, one line, in Chinese.
      EXPECT_EQ(result, RunResult::CompletedWithFailures);
      // The summary counts the 24 steps that did not run after the failed open, and the closing
      // message and explorer still come before it.
      EXPECT_EQ(texts.back(),
                "安装未能全部完成，以下步骤失败：\n"
                "客户机数据库：打开 c:\\NorvelFile\\date\\unitlib.mdb：没有那个文件或目录"
                "……（本阶段其余 24 个步骤未执行）\n"
                "详细情况见安装日志：-");
    }
    EXPECT_NE(fixture.logText().find("command: explorer.exe  c:\\NorvelFile"), std::string::npos);
  }
}

}  // namespace
}  // namespace norvel
