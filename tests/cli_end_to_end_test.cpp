// The unattended mode through the real executable, on a temporary package, drive prefix, working
// folder and XDG folders, with no display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "install/manifest.h"
#include "json_check.h"
#include "platform/drive_map.h"
#include "platform/instance_lock.h"
#include "platform/program_run.h"
#include "platform/text_encoding.h"
#include "program_start.h"
#include "recording_services.h"
#include "slow_test.h"
#include "sql_fixture.h"
#include "system/component_registration.h"
#include "system/login_entry.h"
#include "system/registry_store.h"
#include "temp_folder.h"
#include "terminal_run.h"
#include "tree_snapshot.h"

namespace fs = std::filesystem;

namespace norvel::test {
namespace {

// A distinctive password, so that a search of standard output, standard error and the log for it
// finds any leak, and a database column can be compared with it exactly.
constexpr char kPassword[] = "Zq7-secret-PW";
// Both packages get these six control files, and both kinds of installation must log a regsvr32
// call for each one. MCI32.OCX comes before MSCOMCTL.OCX and MSWINSCK.OCX, and the tests for a
// hung or stopped registration rely on that order.
const char* const kControlFiles[] = {"MSDATGRD.OCX", "COMCTL32.OCX", "COMDLG32.OCX",
                                     "MCI32.OCX",    "MSCOMCTL.OCX", "MSWINSCK.OCX"};

// What one run of the executable left behind: its exit status and the full text of its two output
// files.
struct Outcome {
  // Stays -1 when the child did not exit normally, for example when a signal ended it, because run
  // stores WEXITSTATUS only after WIFEXITED.
  int status = -1;
  std::string out;
  std::string err;
};

// The first row of a table, each column as text ("" for NULL).
std::vector<std::string> firstRow(const fs::path& file, const std::string& table) {
  // The result is empty when the table cannot be read or holds no rows. Callers therefore check
  // the size with ASSERT_GE, or use at(), before they index into it.
  std::vector<std::string> row;
  const auto rows = tableRows(file, table);
  if (rows && !rows->empty()) {
    // A NULL column becomes "", so a NULL and an empty text compare equal in the assertions.
    for (const auto& value : rows->front()) row.push_back(value.value_or(""));
  }
  return row;
}

// Each test gets a fresh temporary folder holding both packages. run and runOnTerminal start the
// real executable there with a clean environment and fixed input and output files. The argument
// builders give a complete client or server installation into c:\NorvelFile.
class CliEndToEnd : public ::testing::Test {
 protected:
  // The prefix, configHome and the logs folder are not created here. Several tests check that a
  // run creates them, or creates nothing, so their absence at the start matters.
  CliEndToEnd()
      : prefix(temp.path() / "prefix"),
        package(temp.path() / "package"),
        work(temp.path() / "work"),
        xdgConfig(temp.path() / "xdg"),
        configHome(temp.path() / "config"),
        stateHome(temp.path() / "state"),
        runtime(temp.path() / "runtime"),
        log(temp.path() / "logs" / "setup.log") {
    // The home folder is made but not kept in a member; only the environment built from
    // temp.path() refers to it.
    for (const auto& folder : {work, xdgConfig, stateHome, runtime, temp.path() / "home"})
      fs::create_directories(folder);
    // The packages are rebuilt for every test. A test that needs a missing or changed piece
    // removes or rewrites it after the constructor has run.
    makeClientPackage();
    makeServerPackage();
  }

  void makeClientPackage() {
    // The client is installed from this subfolder, as the missing-package message in
    // MissingPackageFolderIsShownInWindowsFormThroughTheZDrive expects.
    fs::path client = package / "客户机";
    writeFile(client / "NorVelT.exe", "client main program");
    for (const char* control : kControlFiles) writeFile(client / control, control);
    // The installed path of this file appears in column 18 of the client's IP row.
    writeFile(client / "Music" / "security.wav", "RIFF");
    // Two levels below the client folder, so the copy comparison covers recursion.
    writeFile(client / "帮助" / "说明" / "readme.txt", "nested two levels");
    // Built from the SQL fixture. The installation writes a row into it, so the byte comparison of
    // the client tree skips this file.
    makeDemoDatabase(client / "date" / "unitlib.mdb", "unitlib.sql");
  }

  void makeServerPackage() {
    fs::path server = package / "服务器";
    writeFile(server / "NorVelT.exe", "server main program");
    for (const char* control : kControlFiles) writeFile(server / control, control);
    // Sits where the server installation writes UserInfo.txt. Later checks show it survives the
    // install and ends up in the uninstall backup.
    writeFile(server / "SerFile" / "placeholder.txt", "kept");
    makeDemoDatabase(server / "date" / "serverfile.mdb", "serverfile.sql");
  }

  // A clean environment without a display, Wine played by the stand-in; an extra entry replaces
  // the entry of its name.
  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
    // The entries from setupEnvironment are the base; extra entries are applied on top of them in
    // order.
    std::vector<std::string> entries = setupEnvironment(temp.path());
    for (const std::string& entry : extra) {
      // The name keeps its '='. With "WINE=none" the prefix is "WINE=", so WINE=... goes but
      // WINEPREFIX=... stays. An entry without '=' gives npos + 1 == 0, an empty name that every
      // entry starts with.
      const std::string name = entry.substr(0, entry.find('=') + 1);
      // rfind(name, 0) == 0 is a starts-with test: it matches only at position 0.
      std::erase_if(entries, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
      // Appended after the old entry is removed, so an extra entry with the same name as a base
      // entry leaves exactly one definition.
      entries.push_back(entry);
    }
    return entries;
  }

  // How the executable is started in the working folder: with a clean environment, no display,
  // the given text on its standard input and its output into files.
  ProgramStart startOf(const std::vector<std::string>& arguments, const std::string& input,
                       const std::vector<std::string>& extraEnvironment,
                       const fs::path& program = setupExecutable()) {
    // argv[0] is the program path exactly as given, which matters when a copy of the executable is
    // started from another folder.
    const std::string exe = program.string();
    // Every call rewrites the same stdin, stdout and stderr files. A run's output is therefore
    // only readable until the next run, and everything() leaves these files out of its snapshots.
    fs::path in = temp.path() / "stdin";
    writeFile(in, input);
    std::vector<std::string> argv = {exe};
    // The caller's arguments follow the program path, in order.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The working folder is work for every run, so relative paths such as secret.txt or SF.txt
    // resolve there. The 120-second limit is much longer than any single test expects.
    return {.arguments = argv,
            .environment = environment(extraEnvironment),
            .input = in,
            .output = temp.path() / "stdout",
            .errors = temp.path() / "stderr",
            .folder = work,
            .timeLimitSeconds = 120};
  }

  // Starts the program, waits for it to end, and only then reads the two output files, so both are
  // complete.
  Outcome run(const std::vector<std::string>& arguments, const std::string& input = "",
              const std::vector<std::string>& extraEnvironment = {},
              const fs::path& program = setupExecutable()) {
    const ProgramStart start = startOf(arguments, input, extraEnvironment, program);
    pid_t child = startProgram(start);
    Outcome outcome;
    int status = 0;
    ::waitpid(child, &status, 0);
    // WEXITSTATUS is meaningful only after WIFEXITED. A run ended by a signal therefore shows up
    // as status -1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = readFile(start.output);
    outcome.err = readFile(start.errors);
    return outcome;
  }

  // The same with standard error on a terminal; what the terminal showed stands in err.
  Outcome runOnTerminal(const std::vector<std::string>& arguments, const std::string& input = "",
                        const std::vector<std::string>& extraEnvironment = {}) {
    const ProgramStart start = startOf(arguments, input, extraEnvironment);
    const TerminalRun run = runWithTerminal(start);
    // The initialiser follows Outcome's field order: status, out, err.
    return {run.status, readFile(start.output), run.terminal};
  }

  // No --server-ip is given; tests add one or supply it through SF.txt. Element 4 is the --dir
  // value and element 6 the --prefix value, and tests overwrite those positions directly.
  std::vector<std::string> clientArguments() const {
    return {"install", "--kind",    "client",         "--dir", "c:\\NorvelFile", "--prefix",
            prefix,    "--package", package.string(), "--log", log.string()};
  }

  // No --prefix is given; tests append one or set NORVEL_PREFIX. The password is read from
  // standard input. Options appended later win over these, as
  // NamesAreTrimmedTheSameWayForTheDatabasesAsForTheAccountFile relies on for --admin and --org.
  std::vector<std::string> serverArguments() const {
    return {"install",        "--kind",  "server",     "--dir",
            "c:\\NorvelFile", "--org",   "市档案局",   "--ip",
            "10.1.2.3",       "--admin", "王工",       "--package",
            package.string(), "--log",   log.string(), "--password-stdin",
            "--file-port",    "30051",   "--msg-port", "20081"};
  }

  // The native folder behind c:\NorvelFile, since drive c: resolves to drive_c inside the prefix.
  fs::path installed() const { return prefix / "drive_c" / "NorvelFile"; }

  // Starts a client installation whose registration of MCI32.OCX hangs, and gives its process id
  // once that registration runs (0 when it never comes to it).
  pid_t startHungRegistration() {
    std::vector<std::string> argv = {setupExecutable().string()};
    for (const auto& argument : clientArguments()) argv.push_back(argument);
    // A server address lets the settings check pass, so the run gets as far as registration.
    argv.insert(argv.end(), {"--server-ip", "192.168.1.10"});
    const pid_t child =
        startProgram({.arguments = argv,
                      .environment = environment({"WINE_STAND_IN_RULES=*MCI32.OCX*=hang"}),
                      .input = "/dev/null",
                      .output = temp.path() / "stdout",
                      .errors = temp.path() / "stderr",
                      .folder = work,
                      .timeLimitSeconds = 120});
    // The Wine program of the test environment records each call it gets in this file, inside the
    // prefix.
    const fs::path calls = prefix / "wine-stand-in.log";
    for (int i = 0; i < 3000 && readFile(calls).find("MCI32.OCX") == std::string::npos; ++i)
      ::usleep(10000);
    // Checked again after the loop, so a loop that ended by running out of tries gives 0 rather
    // than a running child.
    return readFile(calls).find("MCI32.OCX") == std::string::npos ? 0 : child;
  }

  // The log file can hold more than one run; the signal test removes it first so that it sees only
  // one run.
  std::string logText() const { return readFile(log); }

  // Expects one logged regsvr32 /s command per control file, naming it under c:\NorvelFile.
  void expectRegistrationsLogged() const {
    std::string text = logText();
    for (const char* control : kControlFiles) {
      EXPECT_NE(text.find(std::string("command: regsvr32 /s c:\\NorvelFile\\") + control),
                std::string::npos)
          << control;
    }
  }

  // Reads the registry store file in the prefix directly, without Wine. nullopt means the value is
  // absent, and tests turn it into a bool with EXPECT_TRUE or EXPECT_FALSE.
  std::optional<std::string> runValue(const std::string& name) const {
    return RegistryStore(RegistryStore::defaultFile(prefix)).value(kRunKeyPath, name);
  }

  // temp is declared before the paths, so it already exists when the constructor's initialisers
  // call temp.path(). Moving it below them would make those calls use an object that is not yet
  // constructed.
  TempFolder temp;
  fs::path prefix, package, work, xdgConfig, configHome, stateHome, runtime, log;
};

TEST_F(CliEndToEnd, ClientInstallationTakesSfDefaultsAndOptionsAndReportsWhereItWent) {
  // SF.txt gives the server address; the command line overrides the port it gives.
  writeFile(work / "SF.txt", utf8ToGbk("单位\r\n192.168.1.10\r\n30050\r\n20099\r\n"));
  std::vector<std::string> arguments = clientArguments();
  // The command-line port replaces the one SF.txt gives; column 2 of the IP row then reads 20080,
  // not 20099.
  arguments.insert(arguments.end(), {"--server-port", "20080"});

  Outcome outcome = run(arguments);

  // Everything after this depends on a completed installation, so a failure ends the test here and
  // prints both outputs.
  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.err, "");
  // canonical resolves every link in the path, so the expected text is the resolved folder that
  // the program reports.
  fs::path nativeFolder = fs::canonical(installed());
  EXPECT_NE(outcome.out.find("提示: 安装结束,请启动软件(双击文件 c:\\NorvelFile\\NorVelT.exe )"),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("安装文件夹: " + nativeFolder.string() + "\n"), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("安装日志: " + log.string() + "\n"), std::string::npos);

  auto packageTree = fileContents(package / "客户机");
  auto installedTree = fileContents(installed());
  // Each package file except the database must arrive byte for byte. operator[] gives "" for a
  // file that did not arrive, so a missing file shows up as a mismatch.
  for (const auto& [file, content] : packageTree) {
    if (file == "date/unitlib.mdb") continue;  // its row was written
    EXPECT_EQ(installedTree[file], content) << file;
  }
  std::vector<std::string> row = firstRow(installed() / "date" / "unitlib.mdb", "IP");
  // Column 18 is the highest one read, so at least 19 columns are needed.
  ASSERT_GE(row.size(), 19u);
  EXPECT_EQ(row[1], "192.168.1.10");
  EXPECT_EQ(row[2], "20080");
  EXPECT_EQ(row[3], "20010");
  EXPECT_EQ(row[4], "c:\\NorvelFile");
  EXPECT_EQ(row[18], "c:\\NorvelFile\\Music\\security.wav");

  // The Windows form of the folder, ended by CR LF.
  EXPECT_EQ(readFile(installed() / "setupath.txt"), "c:\\NorvelFile\r\n");
  EXPECT_EQ(runValue("NorvelF"), "c:\\NorvelFile\\NorVelT.exe");
  // A client writes only NorvelF; NorvelS belongs to a server installation.
  EXPECT_EQ(runValue("NorvelS"), std::nullopt);
  // The login entry goes to the user's autostart folder under configHome. Nothing is made in the
  // system-wide XDG folder.
  EXPECT_TRUE(fs::exists(loginEntryFile(configHome / "autostart", "NorvelF", prefix)));
  EXPECT_FALSE(fs::exists(xdgConfig / "autostart"));
  expectRegistrationsLogged();
}

// Wine as the installation finds it: missing (a failure: the installed programs cannot run),
// left out on purpose, or stuck in a registration that never returns.
TEST_F(CliEndToEnd, MissingLeftOutOrStuckWineIsReported) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    int status;
    // An empty errorPart means standard error must be empty.
    std::string errorPart;  // in the summary on standard error; empty: no summary
    size_t leftOutNotices;  // how often the terminal says Wine was left out
  };
  // The step is named first, then the reason; the one-second limit comes from
  // NORVEL_WINE_TIMEOUT=1 in the stuck case.
  const std::string stuck =
      "组件注册：启动 regsvr32 /s c:\\NorvelFile\\MCI32.OCX：Wine 没有在 1 秒内完成 "
      "regsvr32 /s c:\\NorvelFile\\MCI32.OCX";
  // A missing Wine gives status 3 even though the files are copied (see the check after each
  // case). Leaving Wine out with WINE=none is a success that says so once on standard output.
  const Case cases[] = {
      {"missing",
       {"WINE=/nowhere/wine"},
       3,
       "未找到 Wine，已安装的程序无法运行。请安装 Wine（例如 apt install wine）后重新安装。",
       0},
      {"left out", {"WINE=none"}, 0, "", 1},
      {"stuck", {"WINE_STAND_IN_RULES=*MCI32.OCX*=hang", "NORVEL_WINE_TIMEOUT=1"}, 3, stuck, 0},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    // Each case starts without a prefix, which also removes the previous case's call log. The
    // checks after the loop therefore see only the stuck case's calls, and rely on it being last.
    fs::remove_all(prefix);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> arguments = clientArguments();
    arguments.insert(arguments.end(), {"--server-ip", "192.168.1.10"});
    Outcome outcome = run(arguments, "", one.environment);
    // The 30-second bound shows that the stuck case ends through its one-second timeout, not
    // through the 120-second limit of the run.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(outcome.status, one.status) << outcome.out << outcome.err;
    if (one.errorPart.empty()) {
      EXPECT_EQ(outcome.err, "");
    } else {
      EXPECT_NE(outcome.err.find(one.errorPart), std::string::npos) << outcome.err;
    }
    size_t notices = 0;
    // Searching again from at + 1 counts each occurrence once. For the "left out" case exactly one
    // notice is expected.
    for (size_t at = outcome.out.find("WINE=none"); at != std::string::npos;
         at = outcome.out.find("WINE=none", at + 1))
      ++notices;
    EXPECT_EQ(notices, one.leftOutNotices) << outcome.out;
    // After any case, no process may be left running inside the prefix.
    EXPECT_EQ(processesInPrefix(prefix), std::vector<std::string>{});
    // The copy happens whatever Wine does, so the main program is present in every case.
    EXPECT_TRUE(fs::exists(installed() / "NorVelT.exe"));
  }
  // The stuck registration ended the Wine session: the controls after it were not started.
  const std::string calls = readFile(prefix / "wine-stand-in.log");
  // MSCOMCTL.OCX follows MCI32.OCX in the list, so its absence from the call log shows that
  // registration stopped at the hung call.
  EXPECT_EQ(calls.find("MSCOMCTL.OCX"), std::string::npos) << calls;
  EXPECT_NE(calls.find("wineserver -k"), std::string::npos) << calls;
}

// SIGTERM, SIGINT or SIGHUP while a registration runs: the Wine call is stopped, the run's log
// is complete, and the status names the signal.
TEST_F(CliEndToEnd, AStopSignalStopsTheWineCallAndCompletesTheLog) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    // The prefix and the log are removed, so the log text and the call log belong to this signal's
    // run only.
    fs::remove_all(prefix);
    fs::remove(log);
    const pid_t child = startHungRegistration();
    ASSERT_GT(child, 0);
    const fs::path calls = prefix / "wine-stand-in.log";
    const auto sent = std::chrono::steady_clock::now();
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    ASSERT_TRUE(WIFEXITED(status));
    // The shell convention for a signal: for SIGTERM (15) the expected status is 143, for SIGINT
    // (2) 130, and for SIGHUP (1) 129.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_EQ(processesInPrefix(prefix), std::vector<std::string>{});
    const std::string text = logText();
    // MSWINSCK.OCX, the last control file, is logged as not run, so the log records the steps left
    // after the stop.
    EXPECT_NE(text.find("not run: 组件注册: 启动 regsvr32 /s c:\\NorvelFile\\MSWINSCK.OCX"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("run result: program ended during the run"), std::string::npos) << text;
    EXPECT_EQ(readFile(calls).find("MSCOMCTL.OCX"), std::string::npos);
  }
}

TEST_F(CliEndToEnd, ServerInstallationWritesItsSettingsAndNeverShowsThePassword) {
  // Only the first line counts. "\r\n" ends it and "not read" must never reach the database.
  Outcome outcome = run(serverArguments(), std::string(kPassword) + "\r\nnot read\n",
                        {"NORVEL_PREFIX=" + prefix.string()});

  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  // The message shows six asterisks while kPassword has 13 characters, so the mask does not reveal
  // the length.
  EXPECT_NE(
      outcome.out.find("提示:     服务器程序安装结束。服务器管理员以用户名“王工”及密码“******”\n"
                       "在网上任一客户机上注册登记"),
      std::string::npos)
      << outcome.out;

  fs::path database = installed() / "date" / "serverfile.mdb";
  std::vector<std::string> station = firstRow(database, "userID");
  ASSERT_GE(station.size(), 10u);
  EXPECT_EQ((std::vector<std::string>(station.begin() + 1, station.begin() + 8)),
            (std::vector<std::string>{"市档案局", "20081", "30051", "10", "1", "2", "3"}));
  std::vector<std::string> account = firstRow(database, "username");
  ASSERT_GE(account.size(), 7u);
  EXPECT_EQ(account[1], "王工");
  EXPECT_EQ(account[6], kPassword);  // only the first line of the input, without CR LF
  std::vector<std::string> unit = firstRow(database, "unitName");
  ASSERT_GE(unit.size(), 2u);
  EXPECT_EQ(unit[1], "市档案局");

  // The account file is in GBK with CR LF line ends. Its first line joins the administrator, the
  // organisation and fixed fields with ☆; its second line is the organisation alone.
  EXPECT_EQ(readFile(installed() / "SerFile" / "UserInfo.txt"),
            utf8ToGbk("王工☆市档案局☆管理员☆F☆--☆N☆Y☆2☆ABCDE☆ABCDE☆Y☆Y☆\r\n市档案局\r\n"));
  EXPECT_EQ(readFile(installed() / "SerFile" / "placeholder.txt"), "kept");
  EXPECT_EQ(readFile(installed() / "setupath.txt"), "c:\\NorvelFile\r\n");
  EXPECT_EQ(runValue("NorvelS"), "c:\\NorvelFile\\NorVelT.exe");
  EXPECT_EQ(runValue("NorvelF"), std::nullopt);
  expectRegistrationsLogged();

  // The password must appear in none of the three texts a person could read.
  for (const std::string& text : {outcome.out, outcome.err, logText()}) {
    EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  }
}

TEST_F(CliEndToEnd, ServerPasswordFromAFileAndNoAutostart) {
  // Only the first line of the file is the password; "second line" must not reach the database.
  writeFile(work / "secret.txt", std::string(kPassword) + "\nsecond line\n");
  std::vector<std::string> arguments = serverArguments();
  // --password-stdin is removed because giving it together with --password-file is a usage error
  // (see the usage-error cases).
  arguments.erase(std::find(arguments.begin(), arguments.end(), "--password-stdin"));
  // secret.txt is relative and resolves in the working folder. --no-autostart means no NorvelS
  // value is written.
  arguments.insert(arguments.end(),
                   {"--password-file", "secret.txt", "--no-autostart", "--prefix", prefix});

  Outcome outcome = run(arguments);

  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  std::vector<std::string> account = firstRow(installed() / "date" / "serverfile.mdb", "username");
  ASSERT_GE(account.size(), 7u);
  EXPECT_EQ(account[6], kPassword);
  EXPECT_EQ(runValue("NorvelS"), std::nullopt);
  EXPECT_EQ(logText().find(kPassword), std::string::npos);
}

TEST_F(CliEndToEnd, NamesAreTrimmedTheSameWayForTheDatabasesAsForTheAccountFile) {
  // The ideographic spaces around the names go, as the settings check and the account file have
  // always taken them off.
  std::vector<std::string> arguments = serverArguments();
  // These repeat --admin and --org after serverArguments' own, and the later values are the ones
  // stored.
  arguments.insert(arguments.end(), {"--admin", "王小明\xE3\x80\x80", "--org",
                                     "\xE3\x80\x80办公室\xE3\x80\x80", "--prefix", prefix});

  // A password without a line end is accepted as well.
  Outcome outcome = run(arguments, kPassword);

  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  fs::path database = installed() / "date" / "serverfile.mdb";
  std::vector<std::string> account = firstRow(database, "username");
  ASSERT_GE(account.size(), 3u);
  EXPECT_EQ(account[1], "王小明");
  EXPECT_EQ(account[2], "办公室");
  std::vector<std::string> station = firstRow(database, "userID");
  ASSERT_GE(station.size(), 2u);
  EXPECT_EQ(station[1], "办公室");
  std::vector<std::string> unit = firstRow(database, "unitName");
  ASSERT_GE(unit.size(), 2u);
  EXPECT_EQ(unit[1], "办公室");
  EXPECT_EQ(readFile(installed() / "SerFile" / "UserInfo.txt"),
            utf8ToGbk("王小明☆办公室☆管理员☆F☆--☆N☆Y☆2☆ABCDE☆ABCDE☆Y☆Y☆\r\n办公室\r\n"));
  EXPECT_NE(outcome.out.find("服务器管理员以用户名“王小明”及密码“"), std::string::npos)
      << outcome.out;
}

TEST_F(CliEndToEnd, MissingPackageFolderIsShownInWindowsFormThroughTheZDrive) {
  const fs::path missingPackage = temp.path() / "x" / "pkg";
  // The z: drive maps the native root, so for example /tmp/t/x/pkg is shown as z:\tmp\t\x\pkg.
  std::string shown = "z:" + missingPackage.string();
  std::replace(shown.begin(), shown.end(), '/', '\\');
  std::vector<std::string> arguments = clientArguments();
  *std::find(arguments.begin(), arguments.end(), package.string()) = missingPackage.string();
  // The address keeps the settings check from refusing the run before the package is looked for.
  arguments.insert(arguments.end(), {"--server-ip", "10.0.0.1"});

  Outcome outcome = run(arguments);

  EXPECT_EQ(outcome.status, 4) << outcome.out << outcome.err;
  EXPECT_NE(outcome.err.find("出错: 安装包文件夹 " + shown + "\\客户机 不存在，无法安装。\n"),
            std::string::npos)
      << outcome.err;
  // No line a person reads holds a path in two forms at once.
  std::istringstream lines(outcome.out + outcome.err);
  // Reads standard output and standard error line by line; a line with both '/' and '\\' mixes a
  // native path with a Windows one.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.find('/') != std::string::npos && line.find('\\') != std::string::npos)
        << line;
  }
}

TEST_F(CliEndToEnd, RefusedSettingsTouchNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string input;
    std::string message;
  };
  // Every case is a server run; the extra arguments come after serverArguments' own and override
  // them.
  const std::vector<Case> cases = {
      {"server without password", {}, "", "出错: 请输入系统管理员的密码。\n"},
      {"server blank password", {}, "   \n", "出错: 请输入系统管理员的密码。\n"},
      {"server address without a dot", {"--ip", "127"}, kPassword, "出错: IP地址输入出错。\n"},
      {"blank install folder", {"--dir", "   "}, kPassword, "出错: 请确定安装文件夹.\n"},
      // Refused before anything is touched: the program's own message, not a summary of failed
      // steps.
      {"no such drive",
       {"--dir", "d:\\x"},
       kPassword,
       "出错: 不能安装到文件夹 d:\\x（没有这个驱动器），请选择其他文件夹。\n"},
      {"not a full path",
       {"--dir", "NorvelFile"},
       kPassword,
       "出错: 不能安装到文件夹 NorvelFile（不是以驱动器号开头的完整路径），请选择其他文件夹。\n"},
  };
  // A previous installation's folder with its setupath.txt marker. After each refused case it must
  // still hold exactly these two files.
  writeFile(installed() / "earlier.txt", "an earlier installation's file");
  writeFile(installed() / "setupath.txt", "c:\\NorvelFile\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = serverArguments();
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    // The prefix is appended last, so every case uses the fixture's prefix.
    arguments.insert(arguments.end(), {"--prefix", prefix});
    Outcome outcome = run(arguments, c.input);
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err, c.message);
    EXPECT_EQ(fileContents(installed()).size(), 2u);
    // The registry store is never created by a refused run.
    EXPECT_FALSE(fs::exists(RegistryStore::defaultFile(prefix)));
  }
}

// One cause, one line: the database that did not open, with the steps it left undone, in Chinese
// whatever the language settings.
TEST_F(CliEndToEnd, MissingClientDatabaseIsOneSummaryLineInChinese) {
  // Without the database the client database step fails, and the rest of its stage is not run.
  fs::remove(package / "客户机" / "date" / "unitlib.mdb");
  std::vector<std::string> arguments = clientArguments();
  arguments.insert(arguments.end(), {"--server-ip", "10.0.0.1"});

  // English locale settings, to show that the summary stays in Chinese.
  Outcome outcome = run(arguments, "", {"LC_ALL=C", "LANGUAGE=en_US:en"});

  EXPECT_EQ(outcome.status, 3) << outcome.out << outcome.err;
  // One line names the failed step, the reason and the 24 steps of the same stage that did not
  // run. The log path is shown in Windows form.
  EXPECT_EQ(outcome.err,
            "出错: 安装未能全部完成，以下步骤失败：\n"
            "客户机数据库：打开 c:\\NorvelFile\\date\\unitlib.mdb：没有那个文件或目录"
            "……（本阶段其余 24 个步骤未执行）\n"
            "详细情况见安装日志：" +
                windowsForm(log.string()) + "\n");
  // The log names each step that was skipped, down to closing the IP table.
  EXPECT_NE(logText().find("not run: 客户机数据库: 关闭表 IP"), std::string::npos) << logText();
}

TEST_F(CliEndToEnd, ForeignFolderIsReplacedOnlyWithYes) {
  // A file that no installation left, so the folder is foreign to the program.
  writeFile(installed() / "notes.txt", "not from an installation");
  std::vector<std::string> arguments = clientArguments();
  arguments.insert(arguments.end(), {"--server-ip", "10.0.0.1"});

  // No --yes, and standard input is a file, not a terminal. The question is answered with the
  // default [否], and the run ends with status 1 and nothing on standard error.
  Outcome declined = run(arguments);

  EXPECT_EQ(declined.status, 1) << declined.out << declined.err;
  EXPECT_EQ(declined.err, "");
  EXPECT_NE(declined.out.find(
                "提示: 文件夹 c:\\NorvelFile 已存在，其中的所有文件将被删除。是否继续？ [否]\n"),
            std::string::npos)
      << declined.out;
  // Declining leaves the folder exactly as it was.
  EXPECT_EQ(fileContents(installed()),
            (std::map<std::string, std::string>{{"notes.txt", "not from an installation"}}));

  // With --yes the question is answered [是], and the foreign file is removed before the copy.
  arguments.push_back("--yes");
  Outcome accepted = run(arguments);

  EXPECT_EQ(accepted.status, 0) << accepted.out << accepted.err;
  EXPECT_NE(accepted.out.find("是否继续？ [是]\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(installed() / "notes.txt"));
  EXPECT_TRUE(fs::exists(installed() / "NorVelT.exe"));
}

TEST_F(CliEndToEnd, MissingPackageFolderOrAnotherInstanceEndsWithStatusFour) {
  fs::remove_all(package / "服务器");
  // The server package subfolder has just been removed, so this run is refused with status 4.
  Outcome missing = run(serverArguments(), kPassword, {"NORVEL_PREFIX=" + prefix.string()});
  EXPECT_EQ(missing.status, 4) << missing.out << missing.err;
  EXPECT_NE(missing.err.find("服务器"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(installed()));

  // The lock file name the program uses in its runtime folder, as the refusal messages in
  // AnUnusableLockIsNamedWithItsReasonAndNothingIsInstalled show.
  InstanceLock other(runtime / ("norvel-setup-" + std::to_string(::getuid()) + ".lock"));
  // Held by the test process until `other` is destroyed at the end of the test.
  ASSERT_TRUE(other.acquire());
  // clientArguments has no server address, which on its own would be refused with status 1. Status
  // 4 shows that the lock is checked before the settings.
  Outcome busy = run(clientArguments());
  EXPECT_EQ(busy.status, 4) << busy.out << busy.err;
  EXPECT_EQ(busy.err, "程序: 程序已经运行！\n");
  EXPECT_FALSE(fs::exists(installed()));
}

// A lock that cannot be had is no other run: the refusal names the lock file and the reason.
TEST_F(CliEndToEnd, AnUnusableLockIsNamedWithItsReasonAndNothingIsInstalled) {
  const fs::path open = temp.path() / "open-runtime";
  fs::create_directories(open);
  // perms::all is 0777, so other users could change the folder's contents; the program refuses
  // such a folder.
  fs::permissions(open, fs::perms::all);
  const fs::path notAFolder = temp.path() / "runtime-file";
  // A regular file where the runtime folder should be.
  writeFile(notAFolder, "");
  const std::string name = "norvel-setup-" + std::to_string(::getuid()) + ".lock";
  struct Case {
    const char* what;
    fs::path runtime;
    std::string reason;
  };
  const Case cases[] = {
      {"folder others may change", open, "文件夹 " + open.string() + " 可被其他用户修改"},
      {"a file in place of the folder", notAFolder, "不是目录"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome refused = run(clientArguments(), "", {"XDG_RUNTIME_DIR=" + c.runtime.string()});
    EXPECT_EQ(refused.status, 4) << refused.out << refused.err;
    EXPECT_EQ(refused.err,
              "程序: 无法创建单实例锁：" + (c.runtime / name).string() + ": " + c.reason + "\n");
    EXPECT_FALSE(fs::exists(installed()));
    // No lock file may appear even in the folder that others may change.
    EXPECT_FALSE(fs::exists(open / name));
  }
}

SLOW_TEST_F(CliEndToEnd, UsageErrorsEndWithStatusTwoBeforeAnythingIsTouched) {
  // The cases cover: a missing kind, an unknown kind, an option without its value, an option taken
  // as a value, an unknown option, an option of the other kind, two password sources, a password
  // on the command line (in both forms), a password file that is not there, an uninstall with
  // --kind, and an unknown command.
  const std::vector<std::vector<std::string>> cases = {
      {"install"},
      {"install", "--kind", "both"},
      {"install", "--kind"},
      {"install", "--kind", "client", "--dir"},
      {"install", "--kind", "client", "--dir", "--yes"},
      {"install", "--kind", "client", "--colour", "red"},
      {"install", "--kind", "client", "--no-autostart"},
      {"install", "--kind", "server", "--password-stdin", "--password-file", "p.txt"},
      {"install", "--kind", "server", "--password", kPassword},
      {"install", "--kind", "server", std::string("--password=") + kPassword},
      {"install", "--kind", "server", "--password-file", "missing.txt"},
      {"uninstall", "--kind", "client"},
      {"setup"},
  };
  for (const auto& arguments : cases) {
    std::vector<std::string> withPrefix = arguments;
    // NORVEL_PREFIX points to the fixture's prefix, so the last check shows that no usage error
    // creates it.
    Outcome outcome = run(withPrefix, "", {"NORVEL_PREFIX=" + prefix.string()});
    // The last argument identifies the case in failure messages.
    std::string shown = arguments.back();
    EXPECT_EQ(outcome.status, 2) << shown << "\n" << outcome.err;
    EXPECT_NE(outcome.err.find("用法:"), std::string::npos) << shown;
    EXPECT_EQ(outcome.out, "") << shown;
    // A password given on the command line is not echoed in the usage message.
    EXPECT_EQ(outcome.err.find(kPassword), std::string::npos) << shown;
  }
  // None of the runs above created the drive prefix.
  EXPECT_FALSE(fs::exists(prefix));
}

TEST_F(CliEndToEnd, HelpListsCommandsAndExitStatuses) {
  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"install --kind client|server", "uninstall [--yes] [--prefix DIR]",
                           "--password-stdin", "退出状态", "  4  "}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind at position 0 tests that the output starts with the program name.
  EXPECT_EQ(version.out.rfind("norvel-setup ", 0), 0u) << version.out;
}

TEST_F(CliEndToEnd, UninstallRemovesTheClientValueOnlyWithYes) {
  fs::create_directories(prefix);
  RegistryStore store(RegistryStore::defaultFile(prefix));
  store.createKey(kRunKeyPath);
  // 25 is the length of the text "c:\NorvelFile\NorVelT.exe", counted the same way as other.size()
  // in StatusCountsAClientWithoutItsStartEntriesAsDamaged.
  store.setValue(kRunKeyPath, "NorvelF", "c:\\NorvelFile\\NorVelT.exe", 25);
  store.setValue(kRunKeyPath, "NorvelS", "c:\\NorvelFile\\NorVelT.exe", 25);
  // The user's entry, one of the name earlier versions gave it, and one an earlier version left
  // for every user.
  writeFile(loginEntryFile(configHome / "autostart", "NorvelF", prefix), "[Desktop Entry]\n");
  writeFile(configHome / "autostart" / "norvel-NorvelF.desktop", "[Desktop Entry]\n");
  writeFile(xdgConfig / "autostart" / "norvel-NorvelF.desktop", "[Desktop Entry]\n");

  // Without --yes and without a terminal the answer is no, and the Run value stays.
  Outcome declined = run({"uninstall", "--prefix", prefix});
  EXPECT_EQ(declined.status, 1);
  EXPECT_NE(declined.out.find("提示: 确要卸载文件传输系统客户软件吗？ [否]\n"), std::string::npos)
      << declined.out;
  EXPECT_TRUE(runValue("NorvelF"));

  Outcome accepted = run({"uninstall", "--yes", "--prefix", prefix});
  EXPECT_EQ(accepted.status, 0) << accepted.out << accepted.err;
  EXPECT_NE(accepted.out.find("提示: 卸载成功，请重新启动电脑。\n"), std::string::npos);
  EXPECT_FALSE(runValue("NorvelF"));
  // A client uninstall touches only NorvelF; the server's NorvelS value survives.
  EXPECT_TRUE(runValue("NorvelS"));
  EXPECT_FALSE(fs::exists(loginEntryFile(configHome / "autostart", "NorvelF", prefix)));
  EXPECT_FALSE(fs::exists(configHome / "autostart" / "norvel-NorvelF.desktop"));
  EXPECT_FALSE(fs::exists(xdgConfig / "autostart" / "norvel-NorvelF.desktop"));
  // The Run value is also deleted through Wine, in the 32-bit view of the registry.
  EXPECT_NE(readFile(prefix / "wine-stand-in.log")
                .find("wine reg delete HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run /v "
                      "NorvelF /f /reg:32 |"),
            std::string::npos);
}

TEST_F(CliEndToEnd, WithoutADisplayTheWindowSaysSoInChineseAndEndsWithStatusOne) {
  // Three ways to lack a display: nothing set, an X display number where no server answers, and a
  // Wayland socket that does not exist.
  const std::vector<std::vector<std::string>> environments = {
      {},
      {"DISPLAY=:64999"},  // no X server there
      {"WAYLAND_DISPLAY=wayland-nowhere"},
  };
  for (const auto& environment : environments) {
    SCOPED_TRACE(environment.empty() ? "nothing" : environment[0]);
    // With no arguments the program tries to open its window.
    Outcome outcome = run({}, "", environment);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "没有可用的显示器，无法打开安装窗口。无人值守安装请用 norvel-setup install …，"
              "用法见 norvel-setup --help。\n");
  }
}

// Everything below the test's folder but the files each run rewrites: its input and output, the
// install log it appends to and the lock file.
Tree everything(const fs::path& top, const fs::path& log) {
  // The runtime folder is left out because the lock file lives there.
  return treeOf(top, {top / "stdin", top / "stdout", top / "stderr", log, top / "runtime"});
}

std::string onDriveZ(const fs::path& native) {
  // An example: /tmp/t/package becomes z:\tmp\t\package, the same conversion as in
  // MissingPackageFolderIsShownInWindowsFormThroughTheZDrive.
  std::string path = "z:" + native.string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

SLOW_TEST_F(CliEndToEnd, ProtectedPlacesAreRefusedEvenWithYesAndOrdinaryOnesInstall) {
  // Creates the logs folder with an earlier file in it, so that folder is a real place the refusal
  // must also protect.
  writeFile(temp.path() / "logs" / "earlier.log", "an earlier run");
  // The package, the test folder, the package subfolder, the prefix, a system folder, places under
  // /etc and /root, the log, config and runtime folders.
  const std::string refused[] = {
      onDriveZ(package), onDriveZ(temp.path()),          onDriveZ(package / "客户机"),
      onDriveZ(prefix),  "c:\\windows\\system32",        "z:\\etc\\x",
      "z:\\root",        onDriveZ(temp.path() / "logs"), onDriveZ(configHome),
      onDriveZ(runtime),
  };
  // The prefix exists with its drive layout before any refused run, so the before-and-after
  // snapshots cover it as well.
  DriveMap(prefix).ensureLayout();
  for (const auto& folder : refused) {
    SCOPED_TRACE(folder);
    const Tree before = everything(temp.path(), log);
    std::vector<std::string> arguments = clientArguments();
    // --yes is given, and each folder must still be refused.
    arguments.insert(arguments.end(), {"--dir", folder, "--server-ip", "10.0.0.1", "--yes"});
    Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err, "出错: 不能安装到文件夹 " + folder + "，请选择其他文件夹。\n");
    // changes gives "" only when the two snapshots are the same.
    EXPECT_EQ(changes(before, everything(temp.path(), log)), "");
  }
  // Two ordinary folders, one inside drive_c and one elsewhere on z:, both installed without
  // --yes.
  for (const fs::path& native : {installed(), temp.path() / "opt" / "norvel"}) {
    std::vector<std::string> arguments = clientArguments();
    arguments.insert(arguments.end(), {"--dir", onDriveZ(native), "--server-ip", "10.0.0.1"});
    Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(readFile(native / "NorVelT.exe"), "client main program");
  }
}

TEST_F(CliEndToEnd, SettingsTheInstalledProgramsCannotUseAreRefusedBeforeAnythingIsTouched) {
  const std::string badPort = "出错: 端口号必须是 1 到 65535 之间的整数。\n";
  // The cases: characters the program cannot save, in the administrator, the organisation and the
  // folder, and ports that are not an integer, above 65535, zero or negative.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--admin", "Łukasz"}, "出错: 输入的内容含有无法保存的字符“Ł”，请修改。\n"},
      {{"--org", "档案局\xF0\x9F\x93\x81"},
       "出错: 输入的内容含有无法保存的字符“\xF0\x9F\x93\x81”，请修改。\n"},
      {{"--dir", "c:\\Ł"}, "出错: 输入的内容含有无法保存的字符“Ł”，请修改。\n"},
      {{"--file-port", "x"}, badPort},
      {{"--file-port", "99999"}, badPort},
      {{"--msg-port", "0"}, badPort},
      {{"--msg-port", "-5"}, badPort},
  };
  // An earlier installation, the drive layout and the log folder are all in place first, so the
  // snapshot would catch a write to any of them.
  writeFile(installed() / "setupath.txt", "c:\\NorvelFile\r\n");
  writeFile(installed() / "earlier.txt", "an earlier installation's file");
  DriveMap(prefix).ensureLayout();
  fs::create_directories(log.parent_path());
  for (const auto& [extra, message] : cases) {
    SCOPED_TRACE(extra.back());
    const Tree before = everything(temp.path(), log);
    std::vector<std::string> arguments = serverArguments();
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // --yes is given, so no refusal here can come from the question about the existing folder.
    arguments.insert(arguments.end(), {"--prefix", prefix, "--yes"});
    Outcome outcome = run(arguments, kPassword);
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err, message);
    EXPECT_EQ(changes(before, everything(temp.path(), log)), "");
  }
  std::vector<std::string> clientPort = clientArguments();
  // The client's server port is held to the same range, 1 to 65535.
  clientPort.insert(clientPort.end(), {"--server-ip", "10.0.0.1", "--server-port", "99999"});
  Outcome outcome = run(clientPort);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, badPort);
}

TEST_F(CliEndToEnd, PackageFromReadOnlyMediaBecomesAWritableInstallation) {
  for (auto it = fs::recursive_directory_iterator(package);
       it != fs::recursive_directory_iterator(); ++it) {
    // 0444 makes every package file read-only, as on a read-only medium.
    if (it->is_regular_file()) fs::permissions(it->path(), fs::perms(0444));
  }
  Outcome outcome = run(serverArguments(), kPassword, {"NORVEL_PREFIX=" + prefix.string()});
  for (auto it = fs::recursive_directory_iterator(package);
       it != fs::recursive_directory_iterator(); ++it) {
    // The bits are restored before any assertion can end the test early.
    if (it->is_regular_file()) fs::permissions(it->path(), fs::perms(0644));
  }

  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_EQ(firstRow(installed() / "date" / "serverfile.mdb", "unitName").at(1), "市档案局");
  size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(installed());
       it != fs::recursive_directory_iterator(); ++it) {
    // setupath.txt and the manifest are written by the installation and have no counterpart in the
    // package, so they are not checked or counted.
    if (!it->is_regular_file() || it->path().filename() == "setupath.txt" ||
        it->path().filename() == kInstalledManifestName) {
      continue;
    }
    // The files that hold the administrator's password and name are the owner's alone.
    if (it->path().filename() == "UserInfo.txt" || it->path().filename() == "serverfile.mdb") {
      EXPECT_EQ(it->status().permissions(), fs::perms(0600)) << it->path();
      // UserInfo.txt is also written by the installation, so it is checked for 0600 but not
      // counted. serverfile.mdb comes from the package and is counted.
      if (it->path().filename() == "UserInfo.txt") continue;
    } else {
      EXPECT_EQ(it->status().permissions(), fs::perms(0644)) << it->path();
    }
    ++files;
  }
  // Every package file arrived, and each one is writable by its owner.
  EXPECT_EQ(files, fileContents(package / "服务器").size());
}

TEST_F(CliEndToEnd, UninstallWithAPrefixThatIsNotThereEndsWithStatusFourAndCreatesNothing) {
  ASSERT_FALSE(fs::exists("/no/such"));
  // "/no/such" is absolute; "prefx" is relative and is shown resolved against the working folder.
  for (const std::string typo : {"/no/such", "prefx"}) {
    SCOPED_TRACE(typo);
    const Tree before = everything(temp.path(), log);
    Outcome outcome = run({"uninstall", "--yes", "--prefix", typo});
    EXPECT_EQ(outcome.status, 4) << outcome.out << outcome.err;
    const fs::path shown = typo[0] == '/' ? fs::path(typo) : work / typo;
    EXPECT_EQ(outcome.err, "出错: 驱动器目录 " + shown.string() + " 不存在。\n");
    // Even the log and the lock are not written, since everything() would show any change except
    // in the files it leaves out.
    EXPECT_EQ(changes(before, everything(temp.path(), log)), "");
  }
  // Not even the parent of the missing prefix was made.
  EXPECT_FALSE(fs::exists("/no"));
}

// The drive prefix is made only by a run that goes ahead: a refused, declined or locked-out run,
// a look at the status and an uninstall leave a WINEPREFIX that is not there as it was, and Wine
// is not called.
TEST_F(CliEndToEnd, OnlyARunThatGoesAheadMakesTheDrivePrefix) {
  const fs::path nowhere = temp.path() / "nowhere";
  const fs::path newPrefix = nowhere / "prefix";
  const fs::path foreign = temp.path() / "opt" / "norvel";
  writeFile(foreign / "notes.txt", "not from an installation");
  const fs::path aFile = temp.path() / "a-file";
  writeFile(aFile, "not a folder");
  const std::vector<std::string> client = {"install", "--kind", "client", "--package",
                                           package.string()};
  // Takes the word list by value and returns the copy with more appended, so the shared client
  // list is never changed.
  auto with = [](std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
  };
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string errorPart;
    // Left empty in every case but the last, which points WINEPREFIX at a regular file.
    fs::path prefix = {};  // the WINEPREFIX; empty: newPrefix
  };
  // Each case ends before any installing: a protected folder, a bad port, a declined question, a
  // missing package, a held lock, a status query, two uninstalls, and a prefix path that is a
  // file.
  const Case cases[] = {
      {"protected folder",
       with(client, {"--dir", "z:\\etc\\norvel", "--server-ip", "10.0.0.1", "--yes"}), 1,
       "不能安装到文件夹 z:\\etc\\norvel"},
      {"bad setting", with(client, {"--server-ip", "10.0.0.1", "--server-port", "0"}), 1, "端口号"},
      {"no to the question", with(client, {"--dir", onDriveZ(foreign), "--server-ip", "10.0.0.1"}),
       1, ""},
      {"missing package",
       {"install", "--kind", "client", "--package", (temp.path() / "none").string(), "--server-ip",
        "10.0.0.1"},
       4,
       "不存在，无法安装。"},
      {"another run holds the lock", with(client, {"--server-ip", "10.0.0.1"}), 4,
       "程序已经运行！"},
      {"status", {"status"}, 1, ""},
      {"uninstall", {"uninstall", "--yes"}, 4, "不存在。"},
      {"uninstall with files", {"uninstall", "--files", "--yes"}, 4, "不存在。"},
      {"prefix that cannot be made", with(client, {"--server-ip", "10.0.0.1"}), 1,
       "无法准备驱动器目录 " + aFile.string() + "：", aFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<InstanceLock> other;
    // The lock case is recognised by its name, and the lock is taken only for it.
    if (std::string(c.name) == "another run holds the lock") {
      // `other` is destroyed at the end of the iteration, which releases the lock before the next
      // case.
      other.emplace(runtime / ("norvel-setup-" + std::to_string(::getuid()) + ".lock"));
      ASSERT_TRUE(other->acquire());
    }
    const fs::path wantedPrefix = c.prefix.empty() ? newPrefix : c.prefix;
    Outcome outcome = run(c.arguments, "", {"WINEPREFIX=" + wantedPrefix.string()});
    EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
    // find("") returns 0, so the cases with an empty errorPart check nothing about standard error.
    EXPECT_NE(outcome.err.find(c.errorPart), std::string::npos) << outcome.err;
    // Neither the prefix nor its parent may exist after a run that stopped.
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(readFile(aFile), "not a folder");
  }
  // The declined case left the foreign folder exactly as it was.
  EXPECT_EQ(fileContents(foreign),
            (std::map<std::string, std::string>{{"notes.txt", "not from an installation"}}));

  // The first run allowed to go ahead creates the missing parent and the prefix together.
  Outcome ahead =
      run(with(client, {"--server-ip", "10.0.0.1"}), "", {"WINEPREFIX=" + newPrefix.string()});
  ASSERT_EQ(ahead.status, 0) << ahead.out << ahead.err;
  EXPECT_TRUE(fs::exists(newPrefix / "drive_c" / "NorvelFile" / "NorVelT.exe"));
  // The prefix's drive layout maps c: to drive_c and z: to the root.
  EXPECT_EQ(fs::read_symlink(newPrefix / "dosdevices" / "c:"), "../drive_c");
  EXPECT_EQ(fs::read_symlink(newPrefix / "dosdevices" / "z:"), "/");
}

TEST_F(CliEndToEnd, DefaultsFileThatIsAPipeEndsTheRunAtOnce) {
  // A FIFO in place of SF.txt. Opening it for reading would wait for a writer, so the prompt
  // refusal shows that the file's type is checked first.
  ASSERT_EQ(::mkfifo((work / "SF.txt").c_str(), 0600), 0);
  std::vector<std::string> arguments = clientArguments();
  arguments.insert(arguments.end(), {"--server-ip", "10.0.0.1"});
  Outcome outcome = run(arguments);
  EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.err,
            "出错: 无法读取默认设置文件 " + (work / "SF.txt").string() + "：不是普通文件。\n");
  // The run ends before anything is installed.
  EXPECT_FALSE(fs::exists(installed()));
}

TEST_F(CliEndToEnd, Utf8DefaultsGiveTheRightTextInTheDatabaseAndGbkInTheAccountFile) {
  // UTF-8 with LF line ends, where
  // ClientInstallationTakesSfDefaultsAndOptionsAndReportsWhereItWent uses GBK with CR LF. Both are
  // read into the same database text.
  writeFile(work / "SF.txt", "示范单位\n10.1.2.3\n30051\n20081\n");
  std::vector<std::string> arguments = serverArguments();
  const auto org = std::find(arguments.begin(), arguments.end(), "--org");
  // Removes --org and its value, so the organisation comes from SF.txt.
  arguments.erase(org, org + 2);
  Outcome outcome = run(arguments, kPassword, {"NORVEL_PREFIX=" + prefix.string()});

  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_EQ(firstRow(installed() / "date" / "serverfile.mdb", "unitName").at(1), "示范单位");
  EXPECT_EQ(firstRow(installed() / "date" / "serverfile.mdb", "userID").at(1), "示范单位");
  // The account file is compared as raw bytes, because it is written in GBK and not in UTF-8.
  EXPECT_EQ(readFile(installed() / "SerFile" / "UserInfo.txt"),
            "\xCD\xF5\xB9\xA4\xA1\xEE\xCA\xBE\xB7\xB6\xB5\xA5\xCE\xBB\xA1\xEE" +
                utf8ToGbk("管理员☆F☆--☆N☆Y☆2☆ABCDE☆ABCDE☆Y☆Y☆\r\n") +
                "\xCA\xBE\xB7\xB6\xB5\xA5\xCE\xBB\r\n");
  // The log names the defaults file that was read.
  EXPECT_NE(logText().find("defaults file: " + (work / "SF.txt").string()), std::string::npos);
}

TEST_F(CliEndToEnd, DefaultsComeFromTheWorkingFolderElseThePackageFolder) {
  std::vector<std::string> arguments = clientArguments();
  // Without an SF.txt in either folder the window's defaults apply. They hold no server address,
  // so the run is refused.
  Outcome none = run(arguments);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "出错: 请输入服务器IP地址。\n");
  EXPECT_NE(logText().find("defaults file: no SF.txt in " + work.string() + " or " +
                           package.string() + "; the window's own defaults were taken"),
            std::string::npos)
      << logText();

  // An SF.txt in the package folder is used when the working folder has none.
  writeFile(package / "SF.txt", "单位\n10.9.8.7\n30050\n20077\n");
  Outcome fromPackage = run(arguments);
  ASSERT_EQ(fromPackage.status, 0) << fromPackage.out << fromPackage.err;
  EXPECT_EQ(firstRow(installed() / "date" / "unitlib.mdb", "IP").at(1), "10.9.8.7");
  EXPECT_NE(logText().find("defaults file: " + (package / "SF.txt").string()), std::string::npos);

  // An SF.txt in the working folder takes priority over the package's. The folder left by the
  // previous run is replaced without asking, unlike the foreign folder in
  // ForeignFolderIsReplacedOnlyWithYes.
  writeFile(work / "SF.txt", "单位\n10.5.5.5\n30050\n20077\n");
  Outcome fromWork = run(arguments);
  ASSERT_EQ(fromWork.status, 0) << fromWork.out << fromWork.err;
  EXPECT_EQ(firstRow(installed() / "date" / "unitlib.mdb", "IP").at(1), "10.5.5.5");
}

// The program a medium or the Debian package holds: a copy of the executable in a folder of
// its own, with a stand-in window program that records how it was started.
class WindowStart : public CliEndToEnd {
 protected:
  // The copy has its own folder, so what the program finds beside itself depends only on what each
  // test puts there.
  WindowStart() : medium(temp.path() / "medium"), record(temp.path() / "window-started.txt") {
    fs::create_directories(medium);
    fs::copy_file(setupExecutable(), medium / "norvel-setup");
  }

  // The window script writes, one per line, the path it was started as, its arguments and the
  // FONTCONFIG_FILE it received, into the record file.
  void placeStandInWindow(const fs::path& folder) {
    const fs::path window = folder / "norvel-setup-window";
    writeFile(window,
              "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" \"FONTCONFIG_FILE=$FONTCONFIG_FILE\" >'" +
                  record.string() + "'\n");
    // owner_all (0700) makes the script executable.
    fs::permissions(window, fs::perms::owner_all);
  }

  const fs::path medium, record;
};

TEST_F(WindowStart, TheWindowIsHandedThePackageFolderAndTheBundledFonts) {
  // The window program is looked for in a runtime folder beside the executable, with its fonts
  // configuration next to it.
  placeStandInWindow(medium / "runtime");
  writeFile(medium / "runtime" / "fonts" / "fonts.conf", "<fontconfig/>");
  const fs::path window = medium / "runtime" / "norvel-setup-window";
  const std::string fonts = "FONTCONFIG_FILE=" + (medium / "runtime/fonts/fonts.conf").string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool packageBesideProgram;
    fs::path expectedPackage;
  };
  const Case cases[] = {
      {"no arguments: the working folder", {}, false, work},
      {"--package, relative to the working folder",
       {"--package", "../package"},
       false,
       work / "../package"},
      {"--package, absolute", {"--package", package.string()}, false, package},
      {"--package wins over a package beside the program",
       {"--package", package.string()},
       true,
       package},
      {"without --package, a package beside the program", {}, true, medium},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Each case starts without a client folder beside the program and without a record from the
    // previous case.
    fs::remove_all(medium / "客户机");
    if (each.packageBesideProgram) fs::create_directories(medium / "客户机");
    fs::remove(record);
    // Run through the copy in the medium, not the build's own executable.
    Outcome outcome = run(each.arguments, "", {}, medium / "norvel-setup");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readFile(record), window.string() + "\n--package\n" + each.expectedPackage.string() +
                                    "\n" + fonts + "\n");
  }
}

// A /usr/bin and /usr/lib/norvel-setup layout under the test folder: the window is found through
// bin/.. without normalising the path.
TEST_F(WindowStart, TheInstalledLayoutFindsTheWindowUnderLib) {
  fs::create_directories(temp.path() / "usr" / "bin");
  fs::rename(medium / "norvel-setup", temp.path() / "usr" / "bin" / "norvel-setup");
  placeStandInWindow(temp.path() / "usr" / "lib" / "norvel-setup");
  Outcome outcome = run({}, "", {}, temp.path() / "usr" / "bin" / "norvel-setup");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(readFile(record),
            (temp.path() / "usr/bin/../lib/norvel-setup/norvel-setup-window").string() +
                "\n--package\n" + work.string() + "\nFONTCONFIG_FILE=\n");
}

TEST_F(WindowStart, WithoutTheWindowProgramItSaysSoInChineseAndEndsWithStatusOne) {
  Outcome outcome = run({}, "", {"DISPLAY=:64999"}, medium / "norvel-setup");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  // rfind at position 0 checks that the message starts with the missing program's name and the
  // folder it was looked for in.
  EXPECT_EQ(outcome.err.rfind("找不到安装窗口程序 norvel-setup-window（应在 " + medium.string(), 0),
            0u)
      << outcome.err;
}

TEST_F(WindowStart, TheUnattendedModeTakesTheWorkingFolderAsPackageWhenNothingElseIsThere) {
  Outcome outcome = run({"install", "--kind", "client", "--dir", "c:\\NorvelFile", "--server-ip",
                         "10.0.0.1", "--prefix", prefix.string(), "--log", log.string()},
                        "", {}, medium / "norvel-setup");
  // Status 4: neither the working folder nor the medium holds a client package yet.
  EXPECT_EQ(outcome.status, 4) << outcome.out << outcome.err;  // the work folder holds no package
  // Once the client package is in the working folder, the same command succeeds.
  fs::rename(package / "客户机", work / "客户机");
  outcome = run({"install", "--kind", "client", "--dir", "c:\\NorvelFile", "--server-ip",
                 "10.0.0.1", "--prefix", prefix.string(), "--log", log.string()},
                "", {}, medium / "norvel-setup");
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(fs::exists(installed() / "NorVelT.exe"));
}

TEST_F(CliEndToEnd, ProgressShowsOnATerminalUpTo100PercentAndNeverInPipesOrWhenQuiet) {
  // Large enough for the copy to report between chunks.
  writeFile(package / "客户机" / "large.bin", std::string(6 << 20, 'x'));
  std::vector<std::string> arguments = clientArguments();
  arguments.insert(arguments.end(), {"--server-ip", "10.0.0.1"});

  // Counts every client package file, including the large one.
  const std::string files = std::to_string(fileContents(package / "客户机").size());
  const std::string done = "复制文件 " + files + "/" + files + "，6.0/6.0 MB，100%，";

  Outcome terminal = runOnTerminal(arguments);
  ASSERT_EQ(terminal.status, 0) << terminal.err;
  // The first progress report, 0 files out of all of them, begins with a carriage return that
  // rewrites the line in place.
  EXPECT_NE(terminal.err.find("\r复制文件 0/" + files + "，"), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find("\r" + done), std::string::npos) << terminal.err;
  // The line is cleared before the next message is printed.
  EXPECT_NE(terminal.out.find("提示: 安装结束"), std::string::npos);
  EXPECT_EQ(terminal.err.find("出错"), std::string::npos) << terminal.err;

  // When standard error is a file, no progress is written at all.
  Outcome piped = run(arguments);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ((piped.out + piped.err).find("复制文件"), std::string::npos);

  std::vector<std::string> asked = arguments;
  asked.push_back("--progress");
  // --progress forces the reports into a file, as whole lines without carriage returns.
  Outcome forced = run(asked);
  EXPECT_EQ(forced.err.find('\r'), std::string::npos) << forced.err;
  EXPECT_NE(forced.err.find(done), std::string::npos) << forced.err;

  std::vector<std::string> quiet = arguments;
  quiet.push_back("--quiet");
  // --quiet silences even a terminal, on both outputs.
  Outcome silent = runOnTerminal(quiet);
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.out, "");
  EXPECT_EQ(silent.err, "");
}

// A JSON result's member as the writer puts it, e.g. "\"exit_status\":0".
std::string member(const std::string& name, const std::string& json) {
  // For example, member("kind", "\"client\"") gives "kind":"client".
  return "\"" + name + "\":" + json;
}

TEST_F(CliEndToEnd, JsonResultParsesAndTellsTheOutcomeTheFolderAndTheLog) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::vector<std::string> environment;
    int status;
    std::vector<std::string> members;
  };
  const std::string native = (prefix / "drive_c" / "NorvelFile").string();
  // Some expected members end without their closing quote, for example install_folder_native and
  // message, and so check only the start of the value. The first one carries the opening brace, so
  // command must be the first member.
  const std::vector<Case> cases = {
      {"success",
       {"--server-ip", "10.0.0.1"},
       {},
       0,
       {"{" + member("command", "\"install\""), member("exit_status", "0"),
        member("result", "\"completed\""), member("kind", "\"client\""),
        member("install_folder", "\"c:\\\\NorvelFile\""),
        member("install_folder_native", "\"" + fs::canonical(temp.path()).string()),
        member("prefix", "\"" + prefix.string() + "\""),
        member("log_file", "\"" + log.string() + "\""),
        member("message", "\"安装结束,请启动软件(双击文件 c:\\\\NorvelFile\\\\NorVelT.exe )"),
        member("failed_steps", "[]"), member("errors", "[]"), member("wine", "\"ran\""),
        member("staging_leftovers", "[]"), member("backup", "null")}},
      {"refusal",
       {"--server-ip", "127"},
       {},
       1,
       {member("exit_status", "1"), member("result", "\"refused\""),
        member("message", "\"IP地址输入出错。\""), member("errors", "[\"IP地址输入出错。\"]"),
        member("wine", "\"skipped\""), member("install_folder", "\"c:\\\\NorvelFile\""),
        member("log_file", "\"" + log.string() + "\"")}},
      {"failed step",
       {"--server-ip", "10.0.0.1"},
       {"WINE_STAND_IN_RULES=*MCI32.OCX*=3"},
       3,
       {member("exit_status", "3"), member("result", "\"completed with failed steps\""),
        member("failed_steps",
               "[{\"step\":\"组件注册：启动 regsvr32 /s c:\\\\NorvelFile\\\\MCI32.OCX\","
               "\"reason\":\"regsvr32: exit status 3\",\"steps_not_run\":0}]"),
        member("wine", "\"ran\"")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = clientArguments();
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    arguments.push_back("--json");
    Outcome outcome = run(arguments, "", c.environment);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // The output must be valid JSON.
    EXPECT_TRUE(pythonParsesJson(outcome.out)) << outcome.out;
    // The whole result is a single line ended by one newline.
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1) << outcome.out;
    for (const auto& expected : c.members) {
      EXPECT_NE(outcome.out.find(expected), std::string::npos) << expected << "\n" << outcome.out;
    }
    // The messages went to standard error instead.
    EXPECT_NE(outcome.err.find("安装日志: "), std::string::npos) << outcome.err;
  }
}

TEST_F(CliEndToEnd, JsonResultNeverHoldsThePassword) {
  std::vector<std::string> arguments = serverArguments();
  arguments.insert(arguments.end(), {"--prefix", prefix, "--json"});
  Outcome outcome = run(arguments, kPassword);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(pythonParsesJson(outcome.out));
  // The JSON result reports the server kind, and the next check shows that the password appears in
  // neither output.
  EXPECT_NE(outcome.out.find(member("kind", "\"server\"")), std::string::npos);
  EXPECT_EQ((outcome.out + outcome.err).find(kPassword), std::string::npos);
}

TEST_F(CliEndToEnd, StatusTellsCompleteAbsentAndCutOffInstallations) {
  const std::vector<std::string> status = {"status", "--prefix", prefix, "--json"};
  Outcome absent = run(status);
  // With nothing installed the status is 1, and the result is "none".
  EXPECT_EQ(absent.status, 1) << absent.err;
  EXPECT_TRUE(pythonParsesJson(absent.out)) << absent.out;
  EXPECT_NE(absent.out.find(member("result", "\"none\"")), std::string::npos) << absent.out;
  EXPECT_NE(absent.err.find("状态: 未安装\n"), std::string::npos) << absent.err;

  // Logged where the status looks for the last log.
  ASSERT_EQ(run({"install", "--kind", "client", "--server-ip", "10.0.0.1", "--prefix", prefix,
                 "--package", package.string()})
                .status,
            0);
  Outcome complete = run(status);
  EXPECT_EQ(complete.status, 0) << complete.err;
  EXPECT_TRUE(pythonParsesJson(complete.out)) << complete.out;
  for (const std::string& expected :
       {member("kind", "\"client\""), member("install_folder", "\"c:\\\\NorvelFile\""),
        member("run_value", "\"c:\\\\NorvelFile\\\\NorVelT.exe\""),
        member("log_file", "\"" + (stateHome / "norvel-setup" / "setup-").string()),
        member("login_entry", "true"), member("run_value_store", "true"),
        member("incomplete", "false")}) {
    EXPECT_NE(complete.out.find(expected), std::string::npos) << expected << "\n" << complete.out;
  }
  EXPECT_NE(complete.out.find(member("login_entry_file", "\"" + configHome.string())),
            std::string::npos)
      << complete.out;
  Outcome text = run({"status", "--prefix", prefix});
  EXPECT_EQ(text.status, 0);
  for (const char* line : {"状态: 已安装\n", "安装文件夹: c:\\NorvelFile\n", "安装类型: 客户机\n",
                           "自启动值 NorvelF: c:\\NorvelFile\\NorVelT.exe\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
  }

  // A run cut off after the folder was prepared leaves its mark there.
  writeFile(installed() / ".norvel-setup-incomplete", "begun\n");
  Outcome cutOff = run(status);
  EXPECT_EQ(cutOff.status, 3) << cutOff.err;
  EXPECT_NE(cutOff.out.find(member("result", "\"damaged\"")), std::string::npos) << cutOff.out;
  EXPECT_NE(cutOff.out.find(member("incomplete", "true")), std::string::npos);

  // Another folder is looked at when asked for.
  Outcome elsewhere = run({"status", "--prefix", prefix, "--dir", "c:\\Other"});
  EXPECT_EQ(elsewhere.status, 1);
}

// The names in a gzip-compressed tar archive.
std::string archiveListing(const fs::path& archive) {
  TempFolder listing;
  // Lists the archive with tar under a minimal PATH. tar's exit status is not checked, so a failed
  // listing gives whatever tar wrote, possibly nothing.
  pid_t child = startProgram({.arguments = {"/usr/bin/tar", "-tzf", archive.string()},
                              .environment = {"PATH=/usr/bin:/bin"},
                              .output = listing.path() / "out",
                              .errors = listing.path() / "err",
                              .timeLimitSeconds = 60});
  int status = 0;
  ::waitpid(child, &status, 0);
  return readFile(listing.path() / "out");
}

TEST_F(CliEndToEnd, UninstallWithFilesArchivesAServersDatabasesAndRemovesTheFolder) {
  std::vector<std::string> install = serverArguments();
  install.insert(install.end(), {"--prefix", prefix});
  ASSERT_EQ(run(install, kPassword).status, 0);
  ASSERT_TRUE(runValue("NorvelS"));

  // Without --yes and without a terminal to ask on, nothing is removed.
  Outcome refused = run({"uninstall", "--files", "--prefix", prefix});
  EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("确要卸载文件传输系统并删除安装文件夹 c:\\NorvelFile 吗？ [否]\n"),
            std::string::npos)
      << refused.out;
  EXPECT_TRUE(fs::exists(installed() / "date" / "serverfile.mdb"));

  Outcome removed = run({"uninstall", "--files", "--yes", "--prefix", prefix, "--json"});
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_TRUE(pythonParsesJson(removed.out)) << removed.out;
  EXPECT_FALSE(fs::exists(installed()));
  // Only the installation folder goes; the prefix's drive_c stays.
  EXPECT_TRUE(fs::exists(prefix / "drive_c"));
  EXPECT_FALSE(runValue("NorvelS"));
  EXPECT_FALSE(fs::exists(configHome / "autostart" / "norvel-NorvelS.desktop"));
  EXPECT_NE(removed.out.find(member("files_removed", "true")), std::string::npos) << removed.out;
  std::vector<fs::path> archives;
  // Backups are files named backup-… in the state folder; exactly one must exist after a single
  // uninstall.
  for (const auto& entry : fs::directory_iterator(stateHome / "norvel-setup")) {
    if (entry.path().filename().string().rfind("backup-", 0) == 0) archives.push_back(entry.path());
  }
  ASSERT_EQ(archives.size(), 1u);
  EXPECT_EQ(archives[0].extension(), ".gz");
  EXPECT_NE(removed.out.find(member("backup", "\"" + archives[0].string() + "\"")),
            std::string::npos)
      << removed.out;
  // Standard error names the backup in Windows form, while the JSON result names it natively.
  EXPECT_NE(removed.err.find("数据库已备份到 " + windowsForm(archives[0].string()) + "。"),
            std::string::npos)
      << removed.err;
  // The archive holds the server's database, the account file and the rest of SerFile.
  const std::string listing = archiveListing(archives[0]);
  for (const char* file :
       {"date/serverfile.mdb", "SerFile/UserInfo.txt", "SerFile/placeholder.txt"}) {
    EXPECT_NE(listing.find(file), std::string::npos) << file << "\n" << listing;
  }
  const std::string standInLog = readFile(prefix / "wine-stand-in.log");
  for (const char* control : kControlFiles) {
    // Each control file is unregistered through Wine, with the native path of the installed file.
    EXPECT_NE(
        standInLog.find(std::string("wine regsvr32 /u /s ") + installed().string() + "/" + control),
        std::string::npos)
        << control << "\n"
        << standInLog;
  }

  // A second uninstall finds nothing. It is still status 0, with the result "nothing installed".
  Outcome again = run({"uninstall", "--files", "--yes", "--prefix", prefix, "--json"});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.err.find("提示: 没有找到已安装的文件传输系统。\n"), std::string::npos)
      << again.err;
  EXPECT_NE(again.out.find(member("result", "\"nothing installed\"")), std::string::npos);
}

TEST_F(CliEndToEnd, UninstallWithFilesRefusesProtectedPlacesAndKeepsAClientWithoutBackup) {
  DriveMap(prefix).ensureLayout();
  // A folder that holds an installation's database but is none (the package), and the drive
  // prefix made to look like an installation.
  writeFile(prefix / "setupath.txt", "c:\\NorvelFile\r\n");
  // The package subfolder is refused because it has no setupath.txt; the prefix is refused
  // whatever it holds.
  const std::pair<std::string, std::string> refusals[] = {
      {onDriveZ(package / "客户机"), "：其中没有 setupath.txt，不是安装文件夹。"},
      {onDriveZ(prefix), "：这里不会是安装文件夹。"},
  };
  for (const auto& [folder, reason] : refusals) {
    SCOPED_TRACE(folder);
    const Tree before = everything(temp.path(), log);
    Outcome refused = run({"uninstall", "--files", "--yes", "--prefix", prefix, "--dir", folder});
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_EQ(refused.err, "出错: 不能删除文件夹 " + folder + reason + "\n");
    EXPECT_EQ(changes(before, everything(temp.path(), log)), "");
  }
  // Removed again, so the client installation below starts from an ordinary prefix.
  fs::remove(prefix / "setupath.txt");

  std::vector<std::string> install = clientArguments();
  install.insert(install.end(), {"--server-ip", "10.0.0.1"});
  ASSERT_EQ(run(install).status, 0);
  Outcome removed = run({"uninstall", "--files", "--yes", "--prefix", prefix});
  EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_FALSE(fs::exists(installed()));
  EXPECT_FALSE(runValue("NorvelF"));
  // A client's folder is removed without a database backup.
  EXPECT_EQ(removed.out.find("数据库已备份"), std::string::npos);
}

// A second client installation in the same prefix, in c:\Second, installed before the one in
// c:\NorvelFile: the start entries are the later one's.
TEST_F(CliEndToEnd, UninstallWithFilesOfAnotherFolderKeepsTheStartEntriesOfTheOneElsewhere) {
  std::vector<std::string> second = clientArguments();
  // Element 4 is the --dir value, so this installation goes to c:\Second.
  second[4] = "c:\\Second";
  second.insert(second.end(), {"--server-ip", "10.0.0.1"});
  ASSERT_EQ(run(second).status, 0);
  std::vector<std::string> first = clientArguments();
  first.insert(first.end(), {"--server-ip", "10.0.0.1"});
  ASSERT_EQ(run(first).status, 0);
  // The later installation, in c:\NorvelFile, wrote this entry last.
  const fs::path entry = loginEntryFile(configHome / "autostart", "NorvelF", prefix);
  const std::string entryBefore = readFile(entry);
  // An entry an earlier version left in the system's folder, for the installation that stays.
  writeFile(earlierLoginEntryFile(xdgConfig / "autostart", "NorvelF"), entryBefore);
  // The call log is emptied, so a reg delete found later can only come from the uninstall.
  fs::remove(prefix / "wine-stand-in.log");

  Outcome removed =
      run({"uninstall", "--files", "--yes", "--prefix", prefix, "--dir", "c:\\Second"});
  EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_FALSE(fs::exists(prefix / "drive_c" / "Second"));
  // The Run value names c:\NorvelFile, so removing c:\Second leaves it and the login entries
  // alone.
  EXPECT_EQ(runValue("NorvelF"), "c:\\NorvelFile\\NorVelT.exe");
  EXPECT_EQ(readFile(entry), entryBefore);
  EXPECT_TRUE(fs::exists(earlierLoginEntryFile(xdgConfig / "autostart", "NorvelF")));
  EXPECT_EQ(readFile(prefix / "wine-stand-in.log").find("reg delete"), std::string::npos);
  Outcome status = run({"status", "--prefix", prefix});
  // The installation in c:\NorvelFile still counts as complete.
  EXPECT_EQ(status.status, 0) << status.out;

  // The installation the entries start goes with them.
  Outcome last = run({"uninstall", "--files", "--yes", "--prefix", prefix});
  EXPECT_EQ(last.status, 0) << last.out << last.err;
  EXPECT_FALSE(runValue("NorvelF"));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(earlierLoginEntryFile(xdgConfig / "autostart", "NorvelF")));
  EXPECT_NE(readFile(prefix / "wine-stand-in.log").find("reg delete"), std::string::npos);
}

// A client always starts at login: without its Run value or its login entry, or with entries
// that start another folder's program, it is not complete.
TEST_F(CliEndToEnd, StatusCountsAClientWithoutItsStartEntriesAsDamaged) {
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const fs::path entry = loginEntryFile(configHome / "autostart", "NorvelF", prefix);
  // Cases run in order, each after a fresh install: the login entry removed, the value and entries
  // removed by uninstall, the Run value pointed at another folder, and the entry's Path= line
  // changed.
  const Case cases[] = {
      {"login entry gone", [&] { fs::remove(entry); }},
      {"Run value and entries removed by uninstall",
       [&] {
         // ASSERT_EQ inside the lambda returns only from the lambda, so the test still goes on to
         // the status check.
         ASSERT_EQ(run({"uninstall", "--yes", "--prefix", prefix}).status, 0);
       }},
      {"Run value names another folder",
       [&] {
         const std::string other = "c:\\Other\\NorVelT.exe";
         // The length passed is that of the text stored; the value names another folder's program.
         RegistryStore(RegistryStore::defaultFile(prefix))
             .setValue(kRunKeyPath, "NorvelF", other, other.size());
       }},
      {"login entry starts another folder",
       [&] {
         std::string text = readFile(entry);
         const std::string path = "Path=" + installed().string();
         // If the entry holds no such Path= line, find gives npos and replace throws
         // std::out_of_range.
         text.replace(text.find(path), path.size(), "Path=/elsewhere");
         writeFile(entry, text);
       }},
  };
  std::vector<std::string> install = clientArguments();
  // --yes allows the next case's install to replace the folder without asking.
  install.insert(install.end(), {"--server-ip", "10.0.0.1", "--yes"});
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    ASSERT_EQ(run(install).status, 0);
    // The installation is complete before it is damaged, so any "damaged" result comes from the
    // damage alone.
    ASSERT_EQ(run({"status", "--prefix", prefix}).status, 0);
    one.damage();
    Outcome damaged = run({"status", "--prefix", prefix, "--dir", "c:\\NorvelFile", "--json"});
    EXPECT_EQ(damaged.status, 3) << damaged.out << damaged.err;
    EXPECT_NE(damaged.out.find(member("result", "\"damaged\"")), std::string::npos) << damaged.out;
  }
}

// The archive holds the administrator's password: rw------- in a folder that is rwx------,
// whatever the umask and the folder's bits before.
TEST_F(CliEndToEnd, TheServersBackupIsForItsOwnerAloneWhateverTheUmask) {
  struct Case {
    mode_t umask;
    bool folderThere;  // as the program's earlier runs leave it: rwxr-xr-x
  };
  const fs::path folder = stateHome / "norvel-setup";
  // Both umasks, each with the folder absent or left at 0755.
  for (const Case one : {Case{022, false}, Case{022, true}, Case{0, false}, Case{0, true}}) {
    SCOPED_TRACE(std::to_string(one.umask) + (one.folderThere ? " folder there" : " no folder"));
    std::vector<std::string> install = serverArguments();
    // --log sends the install's log elsewhere, so the state folder is set up only by the lines
    // below.
    install.insert(install.end(), {"--prefix", prefix, "--yes", "--log", log.string()});
    ASSERT_EQ(run(install, kPassword).status, 0);
    fs::remove_all(folder);
    if (one.folderThere) {
      fs::create_directories(folder);
      fs::permissions(folder, fs::perms(0755));
    }
    // The child inherits the test process's umask; the old one is restored right after the run.
    const mode_t before = ::umask(one.umask);
    Outcome removed = run({"uninstall", "--files", "--yes", "--prefix", prefix});
    ::umask(before);
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    // The folder ends at 0700 even when it was there as 0755 before.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700));
    size_t archives = 0;
    for (const auto& file : fs::directory_iterator(folder)) {
      if (file.path().filename().string().rfind("backup-", 0) != 0) continue;
      ++archives;
      // symlink_status reads the entry's own bits, not those of a file it might point to.
      EXPECT_EQ(fs::symlink_status(file.path()).permissions(), fs::perms(0600)) << file.path();
    }
    EXPECT_EQ(archives, 1u);
  }
}

TEST_F(CliEndToEnd, OutputThatCannotBeWrittenEndsWithAnErrorStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    fs::path program;
    fs::path output;
  };
  const std::string exe = setupExecutable().string();
  const std::vector<std::string> status = {"status", "--prefix", prefix, "--json"};
  // The shell closes standard output and then execs the program, with "$0" as the executable and
  // "$@" as its arguments.
  const std::string closingOutput = "exec \"$0\" \"$@\" >&-";
  // /dev/full rejects every write with "no space left".
  const Case cases[] = {
      {"--json to a full disk", status, setupExecutable(), "/dev/full"},
      {"status text to a full disk",
       {"status", "--prefix", prefix},
       setupExecutable(),
       "/dev/full"},
      {"--version to a full disk", {"--version"}, setupExecutable(), "/dev/full"},
      {"--json to a closed standard output",
       {"-c", closingOutput, exe, "status", "--prefix", prefix, "--json"},
       "/bin/sh",
       temp.path() / "stdout"},
  };
  std::vector<std::string> install = clientArguments();
  install.insert(install.end(), {"--server-ip", "10.0.0.1"});
  // An installation is made first, so the status has something to write.
  ASSERT_EQ(run(install).status, 0);
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    ProgramStart start = startOf(one.arguments, "", {}, one.program);
    // The output file is replaced after startOf, which always uses temp/stdout.
    start.output = one.output;
    const pid_t child = startProgram(start);
    int wait = 0;
    ::waitpid(child, &wait, 0);
    ASSERT_TRUE(WIFEXITED(wait));
    // Exit status 5 is the one checked for output that cannot be written.
    EXPECT_EQ(WEXITSTATUS(wait), 5);
    EXPECT_NE(readFile(start.errors).find("出错: 无法写出到标准输出："), std::string::npos)
        << readFile(start.errors);
  }
}

TEST_F(CliEndToEnd, APasswordThatIsNotUtf8IsRefusedAndNothingIsInstalled) {
  std::vector<std::string> install = serverArguments();
  install.insert(install.end(), {"--prefix", prefix});
  Outcome refused = run(install,
                        "pass\xff\xfe"
                        "word\n");
  // A password that is not UTF-8 is a usage error, status 2, and nothing is installed.
  EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("密码不是有效的 UTF-8 文本"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(installed()));
}

// A path that a desktop entry cannot hold as it stands (a control character, bytes that are not
// UTF-8) is never written into one.
TEST_F(CliEndToEnd, APrefixALoginEntryCannotHoldNeverGoesIntoOne) {
  for (const std::string& name : {std::string("pre\x01"
                                              "fix"),
                                  std::string("pre\xff"
                                              "fix")}) {
    SCOPED_TRACE(name);
    std::vector<std::string> install = clientArguments();
    // Element 6 is the --prefix value.
    install[6] = (temp.path() / name).string();
    install.insert(install.end(), {"--server-ip", "10.0.0.1"});
    Outcome outcome = run(install);
    // The installation goes on; only the login entry step fails, which gives status 3.
    EXPECT_EQ(outcome.status, 3) << outcome.out << outcome.err;
    EXPECT_NE(outcome.err.find("路径含有控制字符或不是有效的 UTF-8 文本，不能写入登录启动项"),
              std::string::npos)
        << outcome.err;
    // Not even the autostart folder is created.
    EXPECT_FALSE(fs::exists(configHome / "autostart"));
  }
}

// A setup program killed outright cannot stop the Wine call it waits for: that call ends with it.
TEST_F(CliEndToEnd, AHungWineCallDoesNotOutliveAKilledRun) {
  const pid_t child = startHungRegistration();
  ASSERT_GT(child, 0);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::vector<std::string> left = processesInPrefix(prefix);
  // Polls every 10 ms, up to 200 times (about 2 s), until no process is left in the prefix.
  for (int i = 0; i < 200 && !left.empty(); ++i) {
    ::usleep(10000);
    left = processesInPrefix(prefix);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace norvel::test
