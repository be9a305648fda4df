// Faults during installation runs: a full disk, read-only places, unreadable, locked and corrupt
// files, a registry store that is garbage, install folder texts that try to escape, and runs
// killed part way. Each case checks that the run says what went wrong, that the package loses
// nothing and that nothing outside the install folder changes; where the fault goes away, a
// second run completes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "faulty_file_systems.h"
#include "install/manifest.h"
#include "platform/file_replace.h"
#include "platform/program_run.h"
#include "program_start.h"
#include "recording_services.h"
#include "run_fixture.h"
#include "slow_test.h"
#include "sql_fixture.h"
#include "system/registry_store.h"
#include "tree_snapshot.h"

namespace fs = std::filesystem;
using namespace norvel;
using namespace norvel::test;

namespace {

// A tmpfs file system mounted at a folder for the life of the object, where the sandbox allows
// mounting (root, and the mount not refused); mounted() tells.
class ScopedMount {
 public:
  ScopedMount(const fs::path& at, const std::string& options, unsigned long flags = 0) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("norvel-test", at.c_str(), "tmpfs", flags, options.c_str()) == 0;
  }
  ~ScopedMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  bool mounted() const { return mounted_; }
  bool remount(const std::string& options, unsigned long flags = 0) {
    return ::mount("norvel-test", at_.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) == 0;
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// A table's rows, one line each, columns separated by "|"; "no table" when it is not there.
std::string rowsOf(const fs::path& database, const std::string& table) {
  const auto rows = tableRows(database, table);
  if (!rows) return "no table";
  std::string text;
  for (const auto& row : *rows) {
    for (size_t i = 0; i < row.size(); ++i) text += (i > 0 ? "|" : "") + row[i].value_or("");
    text += "\n";
  }
  return text;
}

class FaultTest : public ::testing::Test {
 protected:
  RunFixture f;
  Tree before;

  void SetUp() override {
    f.fillValidSettings();
    f.addClientDatabase();
    f.form.setText(SettingBox::InstallFolder, "c:\\Install");
    writeFile(f.clientPackage() / "NorVelT.exe", "program");
    writeFile(f.clientPackage() / "date" / "readme.txt", "read me");
    // Bystanders on the same drive and beside the install folder.
    writeFile(f.driveC() / "keep.txt", "kept");
    writeFile(f.driveC() / "Other" / "letter.doc", "mine");
    before = outside();
  }

  fs::path installFolder() const { return f.driveC() / "Install"; }
  fs::path registryFile() const { return RegistryStore::defaultFile(f.prefix); }
  fs::path reportFile() const { return f.temp.path() / "child-report"; }

  // Everything in the fixture's folders but the install folder and what a run writes there on
  // purpose: the registry store, Wine's registry and the autostart entries.
  Tree outside() const {
    std::vector<fs::path> written{installFolder(), registryFile(), f.temp.path() / "xdg",
                                  reportFile()};
    for (const auto& file : standInWineFiles(f.prefix)) written.push_back(file);
    return treeOf(f.temp.path(), written);
  }
  void expectNothingOutsideChanged() const { EXPECT_EQ(changes(before, outside()), ""); }
  // The package's files in the install folder; the database, which the run writes, and the
  // record of what was installed apart.
  void expectPackageInstalled() const {
    const fs::path database = fs::path("date") / "unitlib.mdb";
    EXPECT_EQ(treeOf(installFolder(), {installFolder() / "setupath.txt", installFolder() / database,
                                       installFolder() / kInstalledManifestName}),
              treeOf(f.clientPackage(), {f.clientPackage() / database}));
  }

  std::string errorText() const {
    for (auto it = f.messages.shown().rbegin(); it != f.messages.shown().rend(); ++it) {
      if (it->caption == kCaptionError) return it->text;
    }
    return "";
  }
  bool askedQuestion() const {
    return std::any_of(f.messages.shown().begin(), f.messages.shown().end(),
                       [](const ShownMessage& m) { return asksYesOrNo(m.buttons); });
  }
  bool leftPartFiles() const {
    for (const auto& [path, entry] : treeOf(installFolder())) {
      if (isReplacementTemporary(fs::path(path).filename().string())) return true;
    }
    return false;
  }

  // Runs the installation in a child process after `prepare`, on the file system `files` (the
  // fixture's when none). Gives the child's wait status; the child's error message, if any,
  // goes to reportFile(). The parent may kill the child after `killAfter`.
  int runInChild(const std::function<void()>& prepare, FileSystem* files = nullptr,
                 std::optional<std::chrono::microseconds> killAfter = std::nullopt) {
    pid_t child = ::fork();
    if (child == 0) {
      prepare();
      if (files != nullptr) f.environment.useFiles(*files);
      RunResult result = f.run();
      writeFile(reportFile(), errorText());
      ::_exit(static_cast<int>(result));
    }
    if (killAfter) {
      std::this_thread::sleep_for(*killAfter);
      ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
};

// A reinstallation that fails before the new installation is complete leaves the earlier one as
// it was, every file's bytes and mode, and nothing beside it; the next run completes. The install
// folder's folder is a small disk of its own where mounting is allowed.
TEST_F(FaultTest, FailedReinstallationKeepsTheEarlierInstallation) {
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
    writeFile(f.clientPackage() / "media" / name, std::string(256 * 1024, name[0]));
  }
  const fs::path disk = f.driveC() / "Disk";
  const fs::path folder = disk / "Install";
  ScopedMount mount(disk, "size=2m,mode=0755");
  f.form.setText(SettingBox::InstallFolder, "c:\\Disk\\Install");
  ASSERT_EQ(f.run(), RunResult::Completed) << f.logText();
  writeFile(f.clientPackage() / "NorVelT.exe", "new program");
  const Tree earlier = treeOf(folder);
  const Tree beside = treeOf(disk, {folder});
  const fs::path filler = disk / "filler";

  struct Case {
    const char* what;
    std::function<RunResult()> run;  // the failing run; its last error message in errorText()
    const char* reason;
  };
  std::string childReport;
  UnreadableSource unreadable(f.drives(), "b.bin");
  std::vector<Case> cases = {
      {"unreadable package file",
       [&] {
         FilesReplaced replaced(f.environment, unreadable);
         return f.run();
       },
       "权限不够"},
      {"file size limit",
       [&] {
         int status = runInChild([] {
           ::signal(SIGXFSZ, SIG_IGN);
           rlimit limit{128 * 1024, 128 * 1024};
           ::setrlimit(RLIMIT_FSIZE, &limit);
         });
         childReport = readFile(reportFile());
         return WIFEXITED(status) ? static_cast<RunResult>(WEXITSTATUS(status)) : RunResult::Busy;
       },
       "文件过大"},
  };
  if (mount.mounted()) {
    // Another program fills the disk while the copy goes on.
    cases.push_back({"disk filled during the copy",
                     [&] {
                       f.events = ScriptedEventPump([&](int point) {
                         if (point == 2) writeFile(filler, std::string(2 * 1024 * 1024, 'f'));
                       });
                       RunResult result = f.run();
                       f.events = ScriptedEventPump();
                       return result;
                     },
                     "设备上没有空间"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.messages.clear();
    childReport.clear();
    EXPECT_EQ(c.run(), RunResult::RolledBack) << f.logText();
    const std::string report = childReport.empty() ? errorText() : childReport;
    EXPECT_EQ(report.rfind("安装未能全部完成，以下步骤失败：\n复制文件：复制 ", 0), 0u) << report;
    EXPECT_NE(report.find(c.reason), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("\n文件夹 c:\\Disk\\Install 保持安装前的状态。")) << report;
    fs::remove(filler);
    EXPECT_EQ(changes(earlier, treeOf(folder)), "");
    EXPECT_EQ(changes(beside, treeOf(disk, {folder})), "");
  }

  if (mount.mounted()) {
    // A disk that cannot hold the package beside the earlier installation is named before
    // anything is touched.
    writeFile(filler, std::string(1536 * 1024, 'f'));
    f.messages.clear();
    EXPECT_EQ(f.run(), RunResult::Refused);
    EXPECT_EQ(errorText().rfind("磁盘空间不足：需要 1 MB，可用 ", 0), 0u) << errorText();
    EXPECT_TRUE(errorText().ends_with(" MB。")) << errorText();
    EXPECT_EQ(changes(earlier, treeOf(folder)), "");
    fs::remove(filler);
  }

  f.messages.clear();
  EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
  EXPECT_FALSE(askedQuestion());
  EXPECT_EQ(readFile(folder / "NorVelT.exe"), "new program");
  EXPECT_EQ(changes(beside, treeOf(disk, {folder})), "");
}

TEST_F(FaultTest, ReadOnlyLocationIsReportedAndLeftAsItWas) {
  // A read-only file system at c:\ro where mounting is allowed; elsewhere a file system whose
  // changes below c:\ro fail as on one.
  const fs::path readOnly = f.driveC() / "ro";
  writeFile(f.temp.path() / "earlier" / "Install" / "setupath.txt", "c:\\ro\\Install\r\n");
  writeFile(f.temp.path() / "earlier" / "Install" / "NorVelT.exe", "old program");
  ScopedMount mount(readOnly, "size=1m,mode=0755");
  fs::copy(f.temp.path() / "earlier", readOnly, fs::copy_options::recursive);
  if (mount.mounted()) {
    ASSERT_TRUE(mount.remount("", MS_RDONLY));
  }
  ReadOnlyBelow seam(f.drives(), fs::canonical(readOnly));
  std::optional<FilesReplaced> replaced;
  if (!mount.mounted()) replaced.emplace(f.environment, seam);
  before = outside();
  const Tree earlier = treeOf(readOnly);

  // Neither over an earlier installation there nor into a new folder can the new one be laid out:
  // the summary names the folder, and everything stays as it was.
  for (const char* folder : {"c:\\ro\\Install", "c:\\ro\\New"}) {
    SCOPED_TRACE(folder);
    f.messages.clear();
    f.form.setText(SettingBox::InstallFolder, folder);
    EXPECT_EQ(f.run(), RunResult::RolledBack) << f.logText();
    EXPECT_EQ(errorText().rfind("安装未能全部完成，以下步骤失败：\n准备安装文件夹：创建 " +
                                    std::string(folder) + "：",
                                0),
              0u)
        << errorText();
    EXPECT_NE(errorText().find("只读文件系统"), std::string::npos) << errorText();
    EXPECT_EQ(treeOf(readOnly), earlier);
  }
  expectNothingOutsideChanged();
}

TEST_F(FaultTest, UnreadableSourceFileIsReportedAndTheNextRunCopiesIt) {
  UnreadableSource seam(f.drives(), "NorVelT.exe");
  {
    FilesReplaced replaced(f.environment, seam);
    EXPECT_EQ(f.run(), RunResult::CompletedWithFailures);
  }
  EXPECT_NE(errorText().find("NorVelT.exe: 权限不够"), std::string::npos) << errorText();
  EXPECT_FALSE(fs::exists(installFolder() / "NorVelT.exe"));
  EXPECT_FALSE(leftPartFiles());
  expectNothingOutsideChanged();

  // The folder of the failed run is this program's own: the next run empties it without asking.
  f.messages.clear();
  EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
  EXPECT_FALSE(askedQuestion());
  expectPackageInstalled();
}

SLOW_TEST_F(FaultTest, LockedDatabaseIsReportedAndItsHolderKeepsItsChange) {
  const fs::path database = installFolder() / "date" / "unitlib.mdb";
  const fs::path staged = f.driveC() / ".Install.norvel-setup-new" / "date" / "unitlib.mdb";
  sqlite3* holder = nullptr;
  // The database is the last file copied; at the pause after it, another program takes it and
  // starts a change of its own.
  f.events = ScriptedEventPump([&](int) {
    if (holder != nullptr || !fs::exists(staged)) return;
    ASSERT_EQ(sqlite3_open(staged.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; CREATE TABLE holder (note TEXT)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  });
  EXPECT_EQ(f.run(), RunResult::CompletedWithFailures) << f.logText();
  ASSERT_NE(holder, nullptr);
  EXPECT_NE(errorText().find("客户机数据库"), std::string::npos) << errorText();
  EXPECT_NE(errorText().find("数据库正被其他程序使用"), std::string::npos) << errorText();
  // The holder's change was made in the staging folder, which has since taken the install folder's
  // place: it is given up, and the database is as it came.
  sqlite3_close(holder);
  EXPECT_EQ(rowsOf(database, "IP"), rowsOf(f.clientPackage() / "date" / "unitlib.mdb", "IP"));
  EXPECT_EQ(rowsOf(database, "holder"), "no table");
  expectNothingOutsideChanged();

  f.events = ScriptedEventPump();
  f.messages.clear();
  EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
  EXPECT_FALSE(askedQuestion());
}

SLOW_TEST_F(FaultTest, CorruptDatabaseIsReportedAndLeftAsItCame) {
  const fs::path packaged = f.clientPackage() / "date" / "unitlib.mdb";
  const std::string valid = readFile(packaged);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"text", "this is not a database at all\n"},
      {"header only", valid.substr(0, 100)},
      {"first page only", valid.substr(0, 4096)},
      {"pages zeroed", valid.substr(0, 4096) + std::string(valid.size() - 4096, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(packaged, c.bytes);
    // A first installation: one over an earlier installation keeps that one instead.
    fs::remove_all(installFolder());
    before = outside();
    f.messages.clear();
    EXPECT_EQ(f.run(), RunResult::CompletedWithFailures) << f.logText();
    EXPECT_NE(errorText().find("客户机数据库"), std::string::npos) << errorText();
    EXPECT_EQ(readFile(installFolder() / "date" / "unitlib.mdb"), c.bytes);
    EXPECT_TRUE(fs::exists(installFolder() / "setupath.txt"));
    expectNothingOutsideChanged();
  }
}

TEST_F(FaultTest, GarbageRegistryStoreIsReportedAndLeftAsItWas) {
  const std::string cases[] = {
      "garbage\r\n",
      std::string("\xFF\xFE\x00\x01", 4),
      "REGEDIT4\r\n\"Loose\"=\"value\"\r\n",
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\software\r\n",
  };
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes);
    writeFile(registryFile(), bytes);
    f.messages.clear();
    EXPECT_EQ(f.run(), RunResult::CompletedWithFailures) << f.logText();
    EXPECT_NE(errorText().find(registryFile().string()), std::string::npos) << errorText();
    EXPECT_NE(errorText().find("文件保持原样"), std::string::npos) << errorText();
    EXPECT_EQ(readFile(registryFile()), bytes);
    EXPECT_TRUE(fs::exists(installFolder() / "setupath.txt"));
    expectNothingOutsideChanged();
  }
}

TEST(FaultEscapeTest, InstallFolderTextsThatTryToEscapeTouchNothingOutside) {
  struct Case {
    std::string text;
    RunResult result;
    std::string written;       // below drive c:, what the run may make: the folder and its parents
    const char* messageStart;  // the last message, for runs that do not complete
  };
  const std::string longName(4000, 'a');
  std::string longPath = "c:";
  while (longPath.size() < 4000) longPath += "\\" + std::string(99, 'b');
  const Case cases[] = {
      {"c:\\x\"; rm -rf ~; \"", RunResult::Completed, "x\"; rm -rf ~; \"", nullptr},
      {"c:\\x\\..\\..\\..\\etc", RunResult::Completed, "etc", nullptr},
      {"c:\\..\\..\\", RunResult::Refused, "", "不能安装到文件夹 c:\\..\\.."},
      {"z:\\", RunResult::Refused, "", "不能安装到文件夹 z:，"},
      {"c:\\a\nb", RunResult::Refused, "", "输入的内容含有控制字符，请修改。"},
      // Refused before anything is touched, with the system's reason.
      {"c:\\" + longName, RunResult::Refused, "", "不能安装到文件夹 c:\\aaaa"},
      // Longer than the installed Windows programs can use.
      {longPath, RunResult::Refused, "", "不能安装到文件夹 c:\\bbbb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    RunFixture g;
    g.fillValidSettings();
    g.addClientDatabase();
    writeFile(g.clientPackage() / "NorVelT.exe", "program");
    writeFile(g.driveC() / "keep.txt", "kept");
    // A home folder of the test's own, so that a "~" that reached a shell would show.
    const fs::path home = g.temp.path() / "home";
    writeFile(home / ".profile", "profile");
    const char* realHome = std::getenv("HOME");
    const std::string savedHome = realHome != nullptr ? realHome : "";
    ::setenv("HOME", home.c_str(), 1);
    const fs::path written = c.written.empty() ? fs::path() : g.driveC() / c.written;
    auto outside = [&] {
      std::vector<fs::path> skipped{written, RegistryStore::defaultFile(g.prefix),
                                    g.temp.path() / "xdg"};
      for (const auto& file : standInWineFiles(g.prefix)) skipped.push_back(file);
      return treeOf(g.temp.path(), skipped);
    };
    const Tree before = outside();

    g.form.setText(SettingBox::InstallFolder, c.text);
    EXPECT_EQ(g.run(), c.result) << g.logText().substr(0, 2000);
    ::setenv("HOME", savedHome.c_str(), 1);
    if (c.result == RunResult::Completed) {
      EXPECT_EQ(readFile(written / "NorVelT.exe"), "program");
    } else {
      ASSERT_FALSE(g.messages.shown().empty());
      const std::string& text = g.messages.shown().back().text;
      EXPECT_EQ(text.rfind(c.messageStart, 0), 0u) << text.substr(0, 300);
      EXPECT_EQ(g.messages.shown().back().caption, kCaptionError);
      if (text.starts_with("不能安装到文件夹 ")) {
        EXPECT_NE(text.find("，请选择其他文件夹。"), std::string::npos) << text.substr(0, 300);
        EXPECT_EQ(g.messages.shown().back().buttons, MessageButtons::OkCritical);
      }
    }
    EXPECT_EQ(changes(before, outside()), "");
  }
}

// The outcome of a whole installation: the install folder, the registry store and the autostart
// entries.
struct Outcome {
  Tree installed;
  std::string registry;
  Tree autostart;
};

class KilledRunTest : public FaultTest {
 protected:
  Outcome outcome() const {
    return {treeOf(installFolder()), readFile(registryFile()),
            treeOf(f.environment.surroundings().autostartDir)};
  }
  void forget() {
    fs::remove_all(installFolder());
    fs::remove(registryFile());
    fs::remove_all(f.environment.surroundings().autostartDir);
  }

  // Kills a run at each point, then runs again: every second run starts over an earlier
  // installation, so that kills also land in its emptying. The run after the kill must complete
  // without asking and leave what a clean installation leaves.
  void expectKilledRunsAreFinished(const std::vector<long>& fileSystemCalls,
                                   const std::vector<std::chrono::microseconds>& delays) {
    forget();
    ASSERT_EQ(f.run(), RunResult::Completed) << f.logText();
    const Outcome clean = outcome();
    size_t points = fileSystemCalls.size() + delays.size();
    for (size_t i = 0; i < points; ++i) {
      bool byCall = i < fileSystemCalls.size();
      SCOPED_TRACE(byCall ? "killed at file system call " + std::to_string(fileSystemCalls[i])
                          : "killed after " +
                                std::to_string(delays[i - fileSystemCalls.size()].count()) + " us");
      forget();
      if (i % 2 == 1) {
        ASSERT_EQ(f.run(), RunResult::Completed);
      }
      if (byCall) {
        KillingFileSystem killing(f.drives(), fileSystemCalls[i]);
        int status = runInChild([] {}, &killing);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      } else {
        runInChild([] {}, nullptr, delays[i - fileSystemCalls.size()]);
      }
      f.messages.clear();
      EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
      EXPECT_FALSE(askedQuestion());
      const Outcome after = outcome();
      EXPECT_EQ(changes(clean.installed, after.installed), "");
      EXPECT_EQ(after.registry, clean.registry);
      EXPECT_EQ(changes(clean.autostart, after.autostart), "");
      expectNothingOutsideChanged();
    }
  }
};

SLOW_TEST_F(KilledRunTest, RunKilledAtAnyPointOfTheCopyOrTheDatabaseIsFinishedByTheNextRun) {
  for (int i = 0; i < 24; ++i) {
    writeFile(f.clientPackage() / "date" / ("part" + std::to_string(i)),
              std::string(64 * 1024, 'p'));
  }
  writeFile(f.clientPackage() / "Music" / "security.wav", "wave");
  before = outside();

  // Every file system call of a run from start to end is a kill point.
  forget();
  KillingFileSystem counting(f.drives(), 0);
  {
    FilesReplaced replaced(f.environment, counting);
    ASSERT_EQ(f.run(), RunResult::Completed);
  }
  std::vector<long> calls;
  for (long call = 1; call <= counting.calls(); call += std::max(1L, counting.calls() / 40)) {
    calls.push_back(call);
  }

  // Kills at random moments reach inside single operations: a file half copied, a database
  // half written.
  auto started = std::chrono::steady_clock::now();
  runInChild([] {});
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  // A new seed each time, printed: NORVEL_KILL_SEED=<seed> replays the same moments.
  const char* given = std::getenv("NORVEL_KILL_SEED");
  const unsigned seed =
      given != nullptr ? static_cast<unsigned>(std::stoul(given)) : std::random_device{}();
  std::printf("kill moments from seed %u (NORVEL_KILL_SEED=%u replays them)\n", seed, seed);
  SCOPED_TRACE("NORVEL_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, whole.count());
  std::vector<std::chrono::microseconds> delays;
  for (int i = 0; i < 20; ++i) delays.emplace_back(moment(random));

  expectKilledRunsAreFinished(calls, delays);
}

SLOW_TEST_F(KilledRunTest, ServerRunKilledInItsDatabaseStagesIsFinishedByTheNextRun) {
  f.chooseServer();
  const fs::path database = f.serverPackage() / "date" / "serverfile.mdb";
  fs::create_directories(database.parent_path());
  makeDemoDatabase(database, "serverfile.sql");
  writeFile(f.serverPackage() / "SerFile" / "readme.txt", "server files");
  writeFile(f.serverPackage() / "NorVelS.exe", "server");
  before = outside();

  forget();
  KillingFileSystem counting(f.drives(), 0);
  {
    FilesReplaced replaced(f.environment, counting);
    ASSERT_EQ(f.run(), RunResult::Completed) << f.logText();
  }
  std::vector<long> calls;
  for (long call = 1; call <= counting.calls(); ++call) calls.push_back(call);
  expectKilledRunsAreFinished(calls, {});
}

}  // namespace

namespace {

// Two unattended installations started at the same moment, against the same runtime folder.
// Each logs into a pipe of its own: the one that takes the lock stops there until the test reads
// its log, so the other meets the lock held, whichever of them starts first.
TEST(TwoInstancesTest, StartedAtTheSameMomentExactlyOneInstalls) {
  TempFolder temp;
  const fs::path prefix = temp.path() / "prefix", package = temp.path() / "package",
                 runtime = temp.path() / "runtime";
  writeFile(package / "客户机" / "NorVelT.exe", "program");
  fs::create_directories(package / "客户机" / "date");
  executeSql(package / "客户机" / "date" / "unitlib.mdb",
             readFile(sourceFolder() / "demo" / "sql" / "unitlib.sql"));
  fs::create_directories(runtime);
  const std::string exe = setupExecutable().string();

  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  struct Instance {
    pid_t pid;
    fs::path log, err;
  };
  std::vector<Instance> instances;
  for (int i = 0; i < 2; ++i) {
    fs::path log = temp.path() / ("log" + std::to_string(i));
    fs::path err = temp.path() / ("err" + std::to_string(i));
    std::vector<std::string> argv = {exe,           "install",        "--kind",   "client",
                                     "--dir",       "c:\\NorvelFile", "--prefix", prefix.string(),
                                     "--package",   package.string(), "--log",    log.string(),
                                     "--server-ip", "10.0.0.1"};
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin", "HOME=" + temp.path().string(), "XDG_RUNTIME_DIR=" + runtime.string(),
        "XDG_CONFIG_DIRS=" + (temp.path() / "xdg").string(), "LANG=C.UTF-8",
        "XDG_CONFIG_HOME=" + (temp.path() / "config").string(), "WINE=" + wineStandIn().string(),
        // The one that goes on waits at its first Wine call
        // until the test ends it.
        "WINE_STAND_IN_RULES=*=hang"};
    passSanitizerOptions(environment);
    pid_t pid = startProgram({.arguments = argv,
                              .environment = environment,
                              .output = "/dev/null",
                              .errors = err,
                              .startPipe = start});
    instances.push_back({pid, log, err});
  }
  ::close(start[0]);
  ::close(start[1]);  // end of file for both at once: the start

  // Were both to take the lock, both would wait at Wine: the test would end them.
  int status = 0;
  pid_t first = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((first = ::waitpid(-1, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (first <= 0) {
    for (const auto& instance : instances) ::kill(instance.pid, SIGKILL);
    while (::waitpid(-1, &status, 0) > 0) {
    }
    FAIL() << "neither instance was refused";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const Instance& refused = instances[0].pid == first ? instances[0] : instances[1];
  const Instance& running = instances[0].pid == first ? instances[1] : instances[0];
  EXPECT_EQ(readFile(refused.err), "程序: 程序已经运行！\n");
  // The refused one wrote nothing, not even its log. The install folder is the running one's,
  // which may have made it by now.
  EXPECT_FALSE(fs::exists(refused.log));

  // The running one installed its files and waits at its first Wine call; a stop signal ends it
  // with 128 + the signal.
  const fs::path wineCalls = prefix / "wine-stand-in.log";
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(wineCalls) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(running.pid, SIGTERM);
  ASSERT_EQ(::waitpid(running.pid, &status, 0), running.pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << readFile(running.err) << readFile(running.log);
  EXPECT_EQ(readFile(prefix / "drive_c" / "NorvelFile" / "NorVelT.exe"), "program");
}

}  // namespace
