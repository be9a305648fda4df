// The installation's gate, tried through the real executable as root and as an ordinary user
// (nobody): each command finds the installation and judges the places it touches in one way, so a
// place another user controls, or a link planted where the installation should be, gets the same
// refusal from every command and nothing is written there; what ended runs left is listed and
// removed; verify tells what is really there. Needs root (to act as both callers and to hand
// folders to another user); skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "callers.h"
#include "gate/installation_gate.h"
#include "platform/folder_trust.h"
#include "platform/windows_path.h"
#include "program_start.h"
#include "slow_test.h"
#include "sql_fixture.h"
#include "temp_folder.h"
#include "tree_snapshot.h"

namespace fs = std::filesystem;

namespace norvel::test {
namespace {

constexpr char kOthersRefusal[] = "可被其他用户修改，不能在这里操作。";

using Outcome = CallerOutcome;

// A client package of a program, a control and the settings database.
void writeClientPackage(const fs::path& package) {
  writeFile(package / "客户机" / "NorVelT.exe", "client main program");
  writeFile(package / "客户机" / "MCI32.OCX", "a control");
  makeDemoDatabase(package / "客户机" / "date" / "unitlib.mdb", "unitlib.sql");
}

class GateTest : public ::testing::TestWithParam<Caller> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    makeCallerFolders(temp.path());
    writeClientPackage(package());
    ownTreeBy(temp.path(), GetParam().uid);
  }

  fs::path package() const { return temp.path() / "package"; }
  fs::path prefix() const { return temp.path() / "prefix"; }
  fs::path installed() const { return prefix() / "drive_c" / "NorvelFile"; }

  // Runs the setup program as the caller on the test's prefix, with the test's folders and
  // without Wine.
  Outcome run(std::vector<std::string> arguments, const std::vector<std::string>& extra = {}) {
    arguments.insert(arguments.end(), {"--prefix", prefix().string()});
    return runSetupAs(GetParam().uid, temp.path(), arguments, extra);
  }

  void install() {
    const Outcome done = run({"install", "--kind", "client", "--server-ip", "10.0.0.1", "--package",
                              package().string(), "--yes"});
    ASSERT_EQ(done.status, 0) << done.err;
  }

  TempFolder temp;
};

// A place of the installation handed to another user: every command refuses it in the same words
// and changes nothing there (root's repair wrote into a user's installation, root's uninstall
// wrote its mark there).
TEST_P(GateTest, EveryCommandRefusesAnInstallationAnotherUserControls) {
  struct Place {
    const char* name;
    std::function<fs::path()> handOver;  // gives the folder handed to the other user
  };
  const Place places[] = {
      {"the drive prefix", [&] { return prefix(); }},
      {"the install folder", [&] { return installed(); }},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"status"},
      {"verify"},
      {"repair", "--package", package().string(), "--yes"},
      {"uninstall", "--files", "--yes"},
  };
  for (const Place& place : places) {
    fs::remove_all(prefix());
    install();
    fs::remove(installed() / "NorVelT.exe");
    const fs::path handed = place.handOver();
    ownTreeBy(handed, kOtherUser);
    const Tree before = treeOf(prefix());
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(place.name) + ": " + command.front());
      const Outcome done = run(command);
      EXPECT_EQ(done.status, 1) << done.err;
      EXPECT_NE(done.err.find(kOthersRefusal), std::string::npos) << done.err;
      EXPECT_EQ(changes(before, treeOf(prefix())), "");
    }
  }
}

// A link in the install folder's place leads to another installation of the caller's: nothing is
// written through it, and the installation it leads to stays whole and is not called unfinished.
TEST_P(GateTest, ALinkInTheInstallFoldersPlaceIsRefusedByEveryCommand) {
  install();
  const fs::path elsewhere = prefix() / "drive_c" / "Elsewhere";
  fs::rename(installed(), elsewhere);
  fs::create_directory_symlink(elsewhere, installed());
  ASSERT_EQ(::lchown(installed().c_str(), GetParam().uid, GetParam().uid), 0);
  const Tree before = treeOf(elsewhere);
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"verify"},
                                             {"repair", "--package", package().string(), "--yes"},
                                             {"uninstall", "--files", "--yes"}}) {
    SCOPED_TRACE(command.front());
    const Outcome done = run(command);
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_NE(done.err.find("是符号连接，不能在这里操作。"), std::string::npos) << done.err;
    EXPECT_EQ(changes(before, treeOf(elsewhere)), "");
  }
}

// Links where the login entry and the log go, planted in a folder another user controls, lead
// into a folder only root may change, which holds the client's login entries: install and plain
// uninstall take these places from the gate and refuse them, each in its own words, before
// anything is written; nothing there changes, by any caller.
TEST_P(GateTest, NothingIsWrittenThroughALinkInAnotherUsersFolder) {
  struct Place {
    const char* name;
    const char* variable;  // the XDG folder moved into the other user's folder
    const char* link;      // the link planted there, into the root-only folder
  };
  const Place places[] = {
      {"autostart folder", "XDG_CONFIG_HOME", "autostart"},
      {"log folder", "XDG_STATE_HOME", "norvel-setup"},
  };
  struct Command {
    std::vector<std::string> arguments;
    const char* refusal;
  };
  const Command commands[] = {
      {{"install", "--kind", "client", "--server-ip", "10.0.0.1", "--package", package().string(),
        "--yes"},
       "可被其他用户修改，不能安装到这里。"},
      {{"uninstall", "--yes"}, kOthersRefusal},
  };
  install();
  const fs::path rootOnly = temp.path() / "root-only";
  const fs::path theirs = temp.path() / "theirs";
  fs::create_directories(rootOnly);
  ASSERT_EQ(::chown(rootOnly.c_str(), 0, 0), 0);
  for (const auto& entry : fs::directory_iterator(temp.path() / "config" / "autostart")) {
    fs::copy_file(entry.path(), rootOnly / entry.path().filename());
  }
  ASSERT_FALSE(fs::is_empty(rootOnly));
  const Tree before = treeOf(rootOnly);
  for (const Place& place : places) {
    fs::remove_all(theirs);
    fs::create_directories(theirs);
    fs::create_directory_symlink(rootOnly, theirs / place.link);
    ownTreeBy(theirs, kOtherUser);
    for (const Command& command : commands) {
      SCOPED_TRACE(std::string(place.name) + ": " + command.arguments.front());
      const Outcome done =
          run(command.arguments, {std::string(place.variable) + "=" + theirs.string()});
      EXPECT_EQ(done.status, 1) << done.err;
      EXPECT_NE(done.err.find(command.refusal), std::string::npos) << done.err;
      EXPECT_EQ(changes(before, treeOf(rootOnly)), "");
    }
  }
}

// A staging folder an ended reinstall left (it may hold the administrator's password) is listed by
// status, in words and in JSON, and removed by uninstall --files.
TEST_P(GateTest, StagingLeftoversAreListedAndRemoved) {
  install();
  const fs::path leftover = prefix() / "drive_c" / ".NorvelFile.norvel-setup-new";
  writeFile(leftover / "date" / "serverfile.mdb", "the administrator's password");
  ownTreeBy(leftover, GetParam().uid);
  Outcome done = run({"status"});
  EXPECT_EQ(done.status, 3) << done.err;
  EXPECT_NE(done.out.find("暂存文件夹: c:\\.NorvelFile.norvel-setup-new"), std::string::npos)
      << done.out;
  done = run({"status", "--json"});
  EXPECT_NE(done.out.find(R"("staging_leftovers":["c:\\.NorvelFile.norvel-setup-new"])"),
            std::string::npos)
      << done.out;
  done = run({"uninstall", "--files", "--yes"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(leftover)));
  EXPECT_FALSE(fs::exists(installed()));
}

// What verify finds that is not an ordinary file, a file whose size already shows the change, and
// the mark of a run that did not finish, which a repair that leaves every file whole removes.
TEST_P(GateTest, VerifyTellsWhatIsThere) {
  install();
  ASSERT_EQ(::mkfifo((installed() / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/etc/passwd", installed() / "link");
  ASSERT_EQ(::truncate((installed() / "MCI32.OCX").c_str(), 20LL << 30), 0);
  const auto start = std::chrono::steady_clock::now();
  Outcome done = run({"verify"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(done.status, 1) << done.err;
  for (const char* line : {"多出的文件: c:\\NorvelFile\\pipe", "多出的文件: c:\\NorvelFile\\link",
                           "已更改的程序文件: c:\\NorvelFile\\MCI32.OCX"}) {
    EXPECT_NE((done.out + done.err).find(line), std::string::npos) << line << "\n" << done.out;
  }
  fs::remove(installed() / "pipe");
  fs::remove(installed() / "link");
  ASSERT_EQ(run({"repair", "--package", package().string(), "--yes"}).status, 0);

  writeFile(installed() / ".norvel-setup-incomplete", "cut off");
  ::lchown((installed() / ".norvel-setup-incomplete").c_str(), GetParam().uid, GetParam().uid);
  EXPECT_EQ(run({"status"}).status, 3);
  done = run({"verify"});
  EXPECT_EQ(done.status, 1) << done.out << done.err;
  EXPECT_NE((done.out + done.err).find("安装未完成"), std::string::npos) << done.out;
  done = run({"repair", "--package", package().string(), "--yes"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_FALSE(fs::exists(installed() / ".norvel-setup-incomplete"));
  EXPECT_EQ(run({"verify"}).status, 0);
}

// A control the installing user could not read is never copied: the record still holds it, so
// verify calls it missing and repair, given a package it can read, restores it and completes the
// record. Root reads every file, so only the ordinary user meets an unreadable one.
TEST_P(GateTest, AFileThatFailedToCopyIsMissingAndRestored) {
  if (GetParam().uid == 0) GTEST_SKIP() << "root reads every file";
  const fs::path control = package() / "客户机" / "MCI32.OCX";
  fs::permissions(control, fs::perms::none);
  const Outcome installedPart = run({"install", "--kind", "client", "--server-ip", "10.0.0.1",
                                     "--package", package().string(), "--yes"});
  ASSERT_EQ(installedPart.status, 3) << installedPart.err;
  Outcome done = run({"verify"});
  EXPECT_EQ(done.status, 1) << done.err;
  EXPECT_NE(done.out.find("缺少的程序文件: c:\\NorvelFile\\MCI32.OCX"), std::string::npos)
      << done.out;
  fs::permissions(control, fs::perms(0644));
  done = run({"repair", "--package", package().string(), "--yes"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(readFile(installed() / "MCI32.OCX"), "a control");
  EXPECT_EQ(run({"verify"}).status, 0);
}

// Exchanges two entries again and again (renameat2 with RENAME_EXCHANGE) as the user uid, in a
// process of its own, for the seconds given; the process ends with 0 when at least one exchange
// took place.
pid_t startExchanging(uid_t uid, const fs::path& one, const fs::path& other, int seconds) {
  const std::string first = one.string();
  const std::string second = other.string();
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const time_t end = now.tv_sec + seconds;
  bool exchanged = false;
  while (::clock_gettime(CLOCK_MONOTONIC, &now) == 0 && now.tv_sec < end) {
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0)
      exchanged = true;
  }
  ::_exit(exchanged ? 0 : 1);
}

// An ordinary user's installation, whose install folder the user keeps exchanging with a link to
// a folder only root may enter while root repairs and verifies it (root's repair once replaced a
// root-only file so): root is refused every time, and nothing in the root-only folder changes.
SLOW_TEST(GateRaceTest, RootNeverWritesThroughAnInstallFolderExchangedForALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  TempFolder temp;
  fs::permissions(temp.path(), fs::perms(0755));
  const fs::path user = temp.path() / "user";
  const fs::path root = temp.path() / "root";
  const fs::path package = temp.path() / "package";
  for (const fs::path& caller : {user, root}) {
    fs::create_directories(caller);
    makeCallerFolders(caller);
  }
  writeClientPackage(package);
  ownTreeBy(user, kNobody);
  const fs::path prefix = user / "prefix";
  const CallerOutcome installed =
      runSetupAs(kNobody, user,
                 {"install", "--kind", "client", "--server-ip", "10.0.0.1", "--package",
                  package.string(), "--prefix", prefix.string(), "--yes"});
  ASSERT_EQ(installed.status, 0) << installed.err;
  const fs::path folder = prefix / "drive_c" / "NorvelFile";
  // The root-only folder holds files of the installation's names, which a repair through the
  // link would replace.
  const fs::path rootOnly = temp.path() / "root-only";
  fs::copy(folder, rootOnly, fs::copy_options::recursive);
  writeFile(rootOnly / "NorVelT.exe", "root's own file");
  ownTreeBy(rootOnly, 0);
  fs::permissions(rootOnly, fs::perms(0700));
  fs::remove(folder / "NorVelT.exe");
  const fs::path link = prefix / "drive_c" / "decoy";
  fs::create_directory_symlink(rootOnly, link);
  ownBy(link, kNobody);
  const Tree before = treeOf(rootOnly);

  const pid_t exchanger = startExchanging(kNobody, folder, link, 2);
  const std::vector<std::vector<std::string>> commands = {
      {"repair", "--package", package.string(), "--yes"}, {"verify"}};
  int runs = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    std::vector<std::string> arguments = commands[runs++ % commands.size()];
    arguments.insert(arguments.end(), {"--prefix", prefix.string()});
    const CallerOutcome done = runSetupAs(0, root, arguments);
    SCOPED_TRACE(arguments.front());
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_NE(done.err.find(kOthersRefusal), std::string::npos) << done.err;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(exchanger, &status, 0), exchanger);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no exchange took place";
  EXPECT_GE(runs, 4);
  EXPECT_EQ(changes(before, treeOf(rootOnly)), "");
}

// The gate's judgements of the places a run touches, word for word: install's of the prefix, the
// login entry folder, the log folder and the folder the install folder sits in; plain
// uninstall's of the prefix, the log folder and every login entry folder, an earlier version's
// among them.
TEST(RunPlacesTest, EachPlaceOfARunIsJudgedInItsCommandsWords) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to another user";
  TempFolder temp;
  fs::permissions(temp.path(), fs::perms(0755));
  const fs::path theirs = temp.path() / "theirs";
  fs::create_directories(theirs);
  ownBy(theirs, kOtherUser);
  RunSurroundings mine;
  mine.prefix = temp.path() / "prefix";
  mine.autostartDir = temp.path() / "config" / "autostart";
  mine.logFile = temp.path() / "state" / "setup.log";
  mine.earlierAutostartDirs = {temp.path() / "earlier"};
  struct Case {
    const char* place;  // the place that is the other user's
    std::function<void(RunSurroundings&, std::string& installFolder)> handOver;
    bool install;    // refused by install
    bool uninstall;  // refused by plain uninstall
  };
  const Case cases[] = {
      {"none", [](RunSurroundings&, std::string&) {}, false, false},
      {"the prefix", [&](RunSurroundings& s, std::string&) { s.prefix = theirs / "prefix"; }, true,
       true},
      {"the login entry folder",
       [&](RunSurroundings& s, std::string&) { s.autostartDir = theirs / "autostart"; }, true,
       true},
      {"the log folder",
       [&](RunSurroundings& s, std::string&) { s.logFile = theirs / "setup.log"; }, true, true},
      {"an earlier login entry folder",
       [&](RunSurroundings& s, std::string&) { s.earlierAutostartDirs = {theirs}; }, false, true},
      {"the install folder's folder",
       [&](RunSurroundings&, std::string& folder) {
         folder = windowsForm((theirs / "Install").string()) + "\\";
       },
       true, false},
  };
  const std::string refused = "文件夹 " + windowsForm(theirs.string()) + " 可被其他用户修改，";
  for (const Case& one : cases) {
    SCOPED_TRACE(one.place);
    RunSurroundings surroundings = mine;
    std::string folder = "c:\\NorvelFile";
    one.handOver(surroundings, folder);
    EXPECT_EQ(installRefusal(surroundings, folder).value_or(""),
              one.install ? refused + "不能安装到这里。" : "");
    EXPECT_EQ(startEntriesRefusal(surroundings).value_or(""),
              one.uninstall ? refused + "不能在这里操作。" : "");
  }
}

// The one judgement of a path: each folder on the way, the folder each link sits in, and in a
// sticky folder the link's own owner; never where a link points alone.
TEST(TrustedWalkTest, ALinkIsJudgedByTheFolderItSitsIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to another user";
  TempFolder temp;
  fs::permissions(temp.path(), fs::perms(0755));
  const fs::path rootOnly = temp.path() / "root-only";
  const fs::path theirs = temp.path() / "theirs";
  const fs::path sticky = temp.path() / "sticky";
  const fs::path mine = temp.path() / "mine";
  for (const fs::path& folder : {rootOnly, theirs, sticky, mine}) fs::create_directory(folder);
  ::chmod(sticky.c_str(), 01777);
  fs::create_directory_symlink(rootOnly, theirs / "link");
  fs::create_directory_symlink(rootOnly, mine / "link");
  fs::create_directory_symlink(rootOnly, sticky / "their-link");
  fs::create_directory_symlink("../root-only", sticky / "my-link");
  ownBy(theirs, kOtherUser);
  ownBy(sticky / "their-link", kOtherUser);
  struct Case {
    fs::path path;
    fs::path untrusted;  // empty: the walk reaches the folder
  };
  const Case cases[] = {
      {theirs / "link", theirs},
      {mine / "link", {}},
      {sticky / "their-link", sticky / "their-link"},
      {sticky / "my-link", {}},
      {mine / "link" / "missing" / "deeper", {}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.path.string());
    const TrustedWalk walk = walkTrusted(one.path);
    EXPECT_EQ(walk.untrusted, one.untrusted);
    if (one.untrusted.empty()) {
      EXPECT_TRUE(walk.folder.valid());
      EXPECT_EQ(walk.reached, fs::canonical(rootOnly));
    }
  }
  EXPECT_EQ(walkTrusted(mine / "link" / "missing" / "deeper").missing, fs::path("missing/deeper"));
}

// The JSON result that a full disk refuses names the full disk, as a write that fails at the end
// would, though the failed write lay before the last flush.
TEST(OutputTest, AFullDiskIsNamedAsSuch) {
  TempFolder temp;
  makeCallerFolders(temp.path());
  const fs::path errors = temp.path() / "stderr";
  const pid_t child = startProgram({.arguments = {setupExecutable().string(), "status", "--json",
                                                  "--prefix", (temp.path() / "prefix").string()},
                                    .environment = setupEnvironment(temp.path()),
                                    .input = "/dev/null",
                                    .output = "/dev/full",
                                    .errors = errors,
                                    .folder = temp.path() / "work",
                                    .timeLimitSeconds = 60});
  int status = 0;
  ::waitpid(child, &status, 0);
  // Nothing is installed (1): that status stands, as it is not a success.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(readFile(errors).find("出错: 无法写出到标准输出：磁盘已满"), std::string::npos)
      << readFile(errors);
}

INSTANTIATE_TEST_SUITE_P(Callers, GateTest, ::testing::ValuesIn(kCallers));

}  // namespace
}  // namespace norvel::test
