// manifest, the checked copy, verify and repair through the real executable, on a temporary
// package, drive prefix and XDG folders, without Wine (WINE=none).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/manifest.h"
#include "json_check.h"
#include "platform/instance_lock.h"
#include "program_start.h"
#include "sql_fixture.h"
#include "temp_folder.h"
#include "tree_snapshot.h"

namespace fs = std::filesystem;

namespace norvel::test {
namespace {

// The password given on standard input to server installs, which pass --password-stdin so that the
// run reads it there.
constexpr char kPassword[] = "Zq7-secret-PW";

// What one run left behind: its exit status (-1 when it did not exit normally, for example when a
// signal ended it), and its whole standard output and standard error.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Every test gets a fresh temporary folder. It holds the package, the prefix path, and the work,
// state, runtime and home folders that runs use. Later steps read the log under state and take the
// lock under runtime.
class ManifestCli : public ::testing::Test {
 protected:
  // The package is built before any test step runs. Each kind has its own NorVelT.exe with
  // different text, a shared control file and a demo database in date/. The client also has a file
  // two folders deep. This lets tests damage program files and data files apart.
  ManifestCli() : prefix(temp.path() / "prefix"), package(temp.path() / "package") {
    for (const char* folder : {"work", "state", "runtime", "home"})
      fs::create_directories(temp.path() / folder);
    const fs::path client = package / "客户机";
    writeFile(client / "NorVelT.exe", "client main program");
    writeFile(client / "MCI32.OCX", "control");
    writeFile(client / "帮助" / "说明" / "readme.txt", "nested two levels");
    // The database is built from an SQL script, so it is a real database file that executeSql can
    // change later.
    makeDemoDatabase(client / "date" / "unitlib.mdb", "unitlib.sql");
    const fs::path server = package / "服务器";
    writeFile(server / "NorVelT.exe", "server main program");
    writeFile(server / "MCI32.OCX", "control");
    // SerFile needs at least one file to exist in the package; the server tests add received files
    // beside it.
    writeFile(server / "SerFile" / "placeholder.txt", "kept");
    makeDemoDatabase(server / "date" / "serverfile.mdb", "serverfile.sql");
  }

  // Runs the setup executable with these arguments and waits for it. Each run overwrites the same
  // stdin, stdout and stderr files in the temporary folder, so runs must happen one after another,
  // never at the same time.
  Outcome run(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::vector<std::string> argv = {setupExecutable().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = setupEnvironment(temp.path());
    // Any inherited WINE= entry is dropped (rfind at 0 is a prefix test), so WINE=none is the only
    // value the run sees.
    std::erase_if(environment, [](const std::string& e) { return e.rfind("WINE=", 0) == 0; });
    environment.push_back("WINE=none");
    writeFile(temp.path() / "stdin", input);
    const ProgramStart start{.arguments = argv,
                             .environment = environment,
                             .input = temp.path() / "stdin",
                             .output = temp.path() / "stdout",
                             .errors = temp.path() / "stderr",
                             .folder = temp.path() / "work",
                             .timeLimitSeconds = 120};
    int status = 0;
    ::waitpid(startProgram(start), &status, 0);
    // The captured files are read only after waitpid returns, so they hold everything the run
    // wrote.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(start.output),
            readFile(start.errors)};
  }

  // The client list has 12 arguments. For a server, resize drops the last two (--server-ip and its
  // address) and appends 7 server options, giving 17. Both kinds get kPassword on standard input.
  Outcome install(const char* kind) {
    std::vector<std::string> arguments = {"install",        "--kind",   kind,          "--dir",
                                          "c:\\NorvelFile", "--prefix", prefix,        "--package",
                                          package.string(), "--yes",    "--server-ip", "10.1.2.3"};
    if (std::string(kind) == "server") {
      arguments.resize(arguments.size() - 2);
      arguments.insert(arguments.end(), {"--org", "市档案局", "--ip", "10.1.2.3", "--admin", "王工",
                                         "--password-stdin"});
    }
    return run(arguments, kPassword);
  }

  // Writes the manifest into the package folder. A later test deletes it there, by
  // kManifestFileName, to run without one.
  Outcome writeManifest() { return run({"manifest", package.string()}); }
  // The tests expect these statuses: 0 when the installation is intact, 1 when something differs,
  // 3 when nothing has been installed yet.
  Outcome verify(bool json = false) {
    std::vector<std::string> arguments = {"verify", "--prefix", prefix.string()};
    if (json) arguments.push_back("--json");
    return run(arguments);
  }
  Outcome repair(const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = {"repair", "--prefix", prefix.string(), "--package",
                                          package.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run(arguments);
  }

  // The native install folder c:\NorvelFile lands here, under the prefix's drive_c.
  fs::path installed() const { return prefix / "drive_c" / "NorvelFile"; }

  TempFolder temp;
  fs::path prefix, package;
};

// A plain substring test, used on captured output and file names.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each kind of damage the medium can bring: a changed byte, a file lost, a file that is not the
// package's. The reinstallation from it stops before the exchange and names the file.
TEST_F(ManifestCli, ADamagedPackageIsRefusedAndTheWorkingInstallationIsKept) {
  // The manifest is written first, so this first install is checked and must succeed before any
  // damage is done.
  ASSERT_EQ(writeManifest().status, 0);
  ASSERT_EQ(install("client").status, 0);
  const Tree before = treeOf(installed());
  const fs::path client = package / "客户机";
  // Each case damages the package and then undoes it exactly. This lets the cases run one after
  // another on the same package, with each seeing only its own damage. "contrOl" is still 7 bytes,
  // so only the content check catches it. "client" is 6 bytes against 19, so the size check names
  // it.
  const struct {
    const char* name;
    std::function<void()> damage;
    std::function<void()> undo;
    const char* file;
    const char* reason;
  } cases[] = {
      {"changed byte", [&] { writeFile(client / "MCI32.OCX", "contrOl"); },
       [&] { writeFile(client / "MCI32.OCX", "control"); }, "MCI32.OCX", "内容与清单不符"},
      {"missing", [&] { fs::remove(client / "帮助" / "说明" / "readme.txt"); },
       [&] { writeFile(client / "帮助" / "说明" / "readme.txt", "nested two levels"); },
       "readme.txt", "缺少此文件"},
      {"extra", [&] { writeFile(client / "extra.dll", "?"); },
       [&] { fs::remove(client / "extra.dll"); }, "extra.dll", "清单中没有此文件"},
      {"shorter", [&] { writeFile(client / "NorVelT.exe", "client"); },
       [&] { writeFile(client / "NorVelT.exe", "client main program"); }, "NorVelT.exe",
       "大小与清单不符"},
  };
  for (const auto& damaged : cases) {
    damaged.damage();
    const Outcome outcome = install("client");
    EXPECT_EQ(outcome.status, 1) << damaged.name;
    EXPECT_TRUE(has(outcome.err, "安装包已损坏：")) << damaged.name << outcome.err;
    EXPECT_TRUE(has(outcome.err, damaged.file)) << damaged.name << outcome.err;
    EXPECT_TRUE(has(outcome.err, damaged.reason)) << damaged.name << outcome.err;
    // The installation tree must match the snapshot taken before the loop, byte for byte.
    EXPECT_EQ(changes(before, treeOf(installed())), "") << damaged.name;
    // This makes sure drive_c is not empty, so the loop below really checks something. No staging
    // folder named with norvel-setup-new may be left behind.
    ASSERT_FALSE(fs::is_empty(prefix / "drive_c"));
    for (const auto& entry : fs::directory_iterator(prefix / "drive_c"))
      EXPECT_FALSE(has(entry.path().filename().string(), "norvel-setup-new")) << entry.path();
    damaged.undo();
  }
  // After every undo the package matches its manifest again, so the install succeeds.
  EXPECT_EQ(install("client").status, 0);
}

TEST_F(ManifestCli, APackageWithoutManifestInstallsAndTheLogSaysItWasNotChecked) {
  const Outcome outcome = install("client");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::string logs;
  // The log's file name isn't fixed, so every file in the log folder is joined before searching.
  for (const auto& entry : fs::directory_iterator(temp.path() / "state" / "norvel-setup"))
    logs += readFile(entry.path());
  EXPECT_TRUE(has(logs, "package not checked")) << logs;
  // What was copied is recorded all the same, so verify works.
  EXPECT_EQ(verify().status, 0);
}

TEST_F(ManifestCli, VerifyFindsChangedMissingAndAddedProgramFilesAndListsDataApart) {
  // Before anything is installed, verify reports status 3.
  EXPECT_EQ(verify().status, 3);
  ASSERT_EQ(writeManifest().status, 0);
  ASSERT_EQ(install("client").status, 0);
  Outcome clean = verify();
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  EXPECT_TRUE(has(clean.out, "安装完好")) << clean.out;

  writeFile(installed() / "MCI32.OCX", "CONTROL");
  fs::remove(installed() / "帮助" / "说明" / "readme.txt");
  writeFile(installed() / "帮助" / "virus.exe", "!");
  // Changing the database puts it among the changed data files, kept apart from the program files.
  executeSql(installed() / "date" / "unitlib.mdb", "CREATE TABLE used (x INTEGER);");
  const Outcome text = verify();
  EXPECT_EQ(text.status, 1);
  // Text output names files by their native Windows path, with backslashes. The JSON below uses
  // relative paths with forward slashes.
  for (const char* line : {"已更改的程序文件: c:\\NorvelFile\\MCI32.OCX",
                           "缺少的程序文件: c:\\NorvelFile\\帮助\\说明\\readme.txt",
                           "多出的文件: c:\\NorvelFile\\帮助\\virus.exe",
                           "已更改的数据文件: c:\\NorvelFile\\date\\unitlib.mdb"}) {
    EXPECT_TRUE(has(text.out, line)) << line << "\n" << text.out;
  }
  const Outcome json = verify(true);
  EXPECT_EQ(json.status, 1);
  EXPECT_TRUE(pythonParsesJson(json.out)) << json.out;
  for (const char* member :
       {R"("changed":["MCI32.OCX"])", R"("missing":["帮助/说明/readme.txt"])",
        R"("added":["帮助/virus.exe"])", R"("data":{"changed":["date/unitlib.mdb"])",
        R"("exit_status":1)", R"("kind":"client")"}) {
    EXPECT_TRUE(has(json.out, member)) << member << "\n" << json.out;
  }
}

// A server whose programs were damaged: repair puts back the package's files and keeps its users
// (the database and UserInfo.txt) and its received files.
TEST_F(ManifestCli, RepairRestoresADamagedServerAndKeepsItsUsers) {
  ASSERT_EQ(writeManifest().status, 0);
  ASSERT_EQ(install("server").status, 0);
  executeSql(installed() / "date" / "serverfile.mdb",
             "CREATE TABLE users (name TEXT);"
             "INSERT INTO users VALUES ('李四');");
  writeFile(installed() / "SerFile" / "received.doc", "a user's file");
  const std::string database = readFile(installed() / "date" / "serverfile.mdb");
  // UserInfo.txt is not in the package, so it comes from the server install. The assert makes sure
  // there is real content to compare after the repair.
  const std::string users = readFile(installed() / "SerFile" / "UserInfo.txt");
  ASSERT_FALSE(users.empty());
  writeFile(installed() / "NorVelT.exe", "broken");
  fs::remove(installed() / "MCI32.OCX");
  // What a repair ended part way leaves beside a file.
  writeFile(installed() / ".MCI32.OCX.norvel-repair", "half");

  // Without --yes, repair exits with status 1 and leaves the broken file alone.
  const Outcome asked = repair({});
  EXPECT_EQ(asked.status, 1) << asked.out << asked.err;
  EXPECT_EQ(readFile(installed() / "NorVelT.exe"), "broken");

  const Outcome repaired = repair({"--yes", "--json"});
  EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
  EXPECT_TRUE(pythonParsesJson(repaired.out)) << repaired.out;
  // The restored list comes out as MCI32.OCX before NorVelT.exe, since 'M' sorts before 'N'.
  EXPECT_TRUE(has(repaired.out, R"("restored":["MCI32.OCX","NorVelT.exe"])")) << repaired.out;
  EXPECT_EQ(readFile(installed() / "NorVelT.exe"), "server main program");
  EXPECT_EQ(readFile(installed() / "MCI32.OCX"), "control");
  // The leftover .norvel-repair file beside MCI32.OCX is removed by the repair.
  EXPECT_FALSE(fs::exists(installed() / ".MCI32.OCX.norvel-repair"));
  EXPECT_EQ(readFile(installed() / "date" / "serverfile.mdb"), database);
  EXPECT_EQ(readFile(installed() / "SerFile" / "UserInfo.txt"), users);
  EXPECT_EQ(readFile(installed() / "SerFile" / "received.doc"), "a user's file");
  EXPECT_EQ(verify().status, 0);
  // Run again there is nothing left to do.
  EXPECT_EQ(repair({"--yes"}).status, 0);
}

// A package that is not what was installed (damaged since, or another version) never replaces an
// installed file, manifest or not.
TEST_F(ManifestCli, RepairTakesNothingThatIsNotWhatWasInstalled) {
  ASSERT_EQ(writeManifest().status, 0);
  ASSERT_EQ(install("client").status, 0);
  writeFile(installed() / "NorVelT.exe", "broken");
  // Same length as the installed text, with one letter changed, so only a content comparison can
  // tell them apart.
  writeFile(package / "客户机" / "NorVelT.exe", "client main progrAm");
  Outcome outcome = repair({"--yes"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(has(outcome.err, "NorVelT.exe")) << outcome.err;
  EXPECT_EQ(readFile(installed() / "NorVelT.exe"), "broken");
  // Even without the manifest, the changed package file is refused, and the installed file stays
  // as it was.
  fs::remove(package / kManifestFileName);
  outcome = repair({"--yes"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(has(outcome.err, "安装包已损坏")) << outcome.err;
  EXPECT_EQ(readFile(installed() / "NorVelT.exe"), "broken");
  // The folder is checked to be non-empty, and no .norvel-repair temporary files may remain in it.
  ASSERT_FALSE(fs::is_empty(installed()));
  for (const auto& entry : fs::directory_iterator(installed()))
    EXPECT_FALSE(has(entry.path().filename().string(), "norvel-repair")) << entry.path();
}

// Repair changes the installation, so it waits for no other run: while one holds the lock it
// restores nothing and says why, in its messages, its status and its JSON result.
TEST_F(ManifestCli, RepairWhileAnotherRunHoldsTheLockRestoresNothing) {
  ASSERT_EQ(install("client").status, 0);
  writeFile(installed() / "NorVelT.exe", "damaged");
  // The lock file name is built from the runtime folder and the user id. Holding it makes the
  // repair run see another instance and stop with status 4.
  InstanceLock other(temp.path() / "runtime" /
                     ("norvel-setup-" + std::to_string(::getuid()) + ".lock"));
  ASSERT_TRUE(other.acquire());
  const Outcome refused = repair({"--yes", "--json"});
  EXPECT_EQ(refused.status, 4) << refused.out << refused.err;
  EXPECT_EQ(refused.err, "程序: 程序已经运行！\n");
  // The whole JSON result is compared exactly. Fields the refused run never worked out are null or
  // empty, and the line ends with a newline.
  EXPECT_EQ(refused.out, R"({"command":"repair","exit_status":4,"kind":null,"install_folder":null,)"
                         R"("install_folder_native":null,"package":")" +
                             package.string() +
                             R"(","log_file":null,"result":"another instance is running",)"
                             R"("restored":[],"not_restored":[],)"
                             R"("data":{"changed":[],"missing":[],"added":[]},)"
                             R"("message":"程序已经运行！","errors":["程序已经运行！"]})"
                             "\n");
  EXPECT_EQ(readFile(installed() / "NorVelT.exe"), "damaged");
}

}  // namespace
}  // namespace norvel::test
