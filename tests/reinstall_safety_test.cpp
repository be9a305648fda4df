// What a reinstallation must never do, tried the way a careless administrator and a hostile local
// user would: write through links planted at the run's own file names, touch a folder swapped in
// for the install folder while the runs go on, leave files readable by others under a strict
// umask, accept settings that would corrupt the stored files, or leave half an installation
// behind when it is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "faulty_file_systems.h"
#include "install/run.h"
#include "program_start.h"
#include "recording_services.h"
#include "run_fixture.h"
#include "slow_test.h"
#include "sql_fixture.h"
#include "system/registry_store.h"
#include "temp_folder.h"
#include "tree_snapshot.h"

namespace fs = std::filesystem;
using namespace norvel;
using namespace norvel::test;

namespace {

constexpr char kPassword[] = "Zq7-secret-PW";

// The permission bits of an entry, links not followed.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The unattended program on a package, drive prefix and XDG folders of its own, with Wine played
// by the recording stand-in.
class CommandLineSetup {
 public:
  CommandLineSetup()
      : prefix(temp.path() / "prefix"),
        package(temp.path() / "package"),
        stateHome(temp.path() / "state"),
        configHome(temp.path() / "config"),
        runtime(temp.path() / "runtime"),
        log(temp.path() / "logs" / "setup.log") {
    for (const auto& folder : {stateHome, configHome, runtime, temp.path() / "home"})
      fs::create_directories(folder);
    fs::permissions(runtime, fs::perms::owner_all);
    const fs::path server = package / "服务器";
    writeFile(server / "NorVelS.exe", "server main program");
    writeFile(server / "SerFile" / "placeholder.txt", "kept");
    makeDemoDatabase(server / "date" / "serverfile.mdb", "serverfile.sql");
  }

  struct Outcome {
    int status = -1;
    std::string err;
  };

  std::vector<std::string> serverArguments() const {
    return {"install",        "--kind",  "server",     "--dir",
            "c:\\NorvelFile", "--org",   "市档案局",   "--ip",
            "10.1.2.3",       "--admin", "王工",       "--package",
            package.string(), "--log",   log.string(), "--password-stdin",
            "--prefix",       prefix,    "--yes"};
  }

  Outcome run(const std::vector<std::string>& arguments) const {
    writeFile(temp.path() / "stdin", kPassword);
    std::vector<std::string> argv = {setupExecutable().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = setupEnvironment(temp.path());
    passSanitizerOptions(environment);
    pid_t child = startProgram({.arguments = argv,
                                .environment = environment,
                                .input = temp.path() / "stdin",
                                .output = temp.path() / "stdout",
                                .errors = temp.path() / "stderr",
                                .folder = temp.path(),
                                .timeLimitSeconds = 120});
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(temp.path() / "stderr")};
  }

  fs::path installed() const { return prefix / "drive_c" / "NorvelFile"; }

  TempFolder temp;
  fs::path prefix, package, stateHome, configHome, runtime, log;
};

// A link planted at the name of a file the run writes, pointing at a file of the user's or at a
// name where nothing is yet: the run never writes through it, and the target keeps its bytes and
// its mode, or stays absent.
TEST(PlantedLinkTest, LinksAtTheRunsFileNamesLeaveTheirTargetsAsTheyWere) {
  struct Case {
    const char* what;
    fs::path (*link)(const CommandLineSetup&);  // where the link is planted
  };
  const Case cases[] = {
      {"setupath.txt", [](const CommandLineSetup& s) { return s.installed() / "setupath.txt"; }},
      {"UserInfo.txt",
       [](const CommandLineSetup& s) { return s.installed() / "SerFile" / "UserInfo.txt"; }},
      {"the earlier-installation mark",
       [](const CommandLineSetup& s) { return s.installed() / kIncompleteMark; }},
      {"the log given with --log", [](const CommandLineSetup& s) { return s.log; }},
  };
  // One installation, reinstalled over with a link planted each time: each run replaces the
  // install folder, so the next case finds an ordinary installation again.
  CommandLineSetup s;
  ASSERT_EQ(s.run(s.serverArguments()).status, 0) << readFile(s.log);
  int round = 0;
  for (const auto& c : cases) {
    for (const bool targetExists : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (targetExists ? ", target a file" : ", target absent"));
      const fs::path outside = s.temp.path() / ("precious" + std::to_string(++round)) / "notes.txt";
      fs::create_directories(outside.parent_path());
      if (targetExists) {
        writeFile(outside, "the user's own notes\n");
        fs::permissions(outside,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      }
      const Tree before = treeOf(outside.parent_path());
      const fs::path link = c.link(s);
      fs::remove(link);
      fs::create_symlink(outside, link);

      const CommandLineSetup::Outcome outcome = s.run(s.serverArguments());
      if (link == s.log) {
        // The log is opened before anything else: a link there ends the run at once.
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find(s.log.string() + ": 是符号链接"), std::string::npos)
            << outcome.err;
        fs::remove(link);
      } else {
        EXPECT_EQ(outcome.status, 0) << outcome.err << readFile(s.log);
        EXPECT_EQ(readFile(s.installed() / "NorVelS.exe"), "server main program");
      }
      EXPECT_EQ(changes(before, treeOf(outside.parent_path())), "");
      if (targetExists) {
        EXPECT_EQ(modeOf(outside), 0640u);
      }
    }
  }
}

// Under a strict umask nothing the run writes is open to group or others: the installation, the
// drive prefix, the log, the state and configuration folders. The server's database and its
// account file hold the password and personal data: they are the owner's alone under any umask.
TEST(ModesTest, SecretsAreTheOwnersAloneUnderAnyUmaskAndNothingIsOpenUnderUmask077) {
  for (const mode_t mask : {mode_t{000}, mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    CommandLineSetup s;
    const mode_t previous = ::umask(mask);
    const CommandLineSetup::Outcome outcome = s.run(s.serverArguments());
    ::umask(previous);
    ASSERT_EQ(outcome.status, 0) << outcome.err << readFile(s.log);
    EXPECT_EQ(modeOf(s.installed() / "date" / "serverfile.mdb"), 0600u);
    EXPECT_EQ(modeOf(s.installed() / "SerFile" / "UserInfo.txt"), 0600u);
    if (mask != 077) continue;
    // The state and configuration folders were there before; the rest is the run's own.
    for (const fs::path& top :
         {s.installed(), s.prefix, s.log.parent_path(), s.stateHome, s.configHome}) {
      for (auto it = fs::recursive_directory_iterator(top);
           it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) continue;  // a link's own bits mean nothing
        EXPECT_EQ(modeOf(it->path()) & 077, 0u) << it->path();
      }
    }
    for (const fs::path& own : {s.installed(), s.prefix, s.log.parent_path()})
      EXPECT_EQ(modeOf(own) & 077, 0u) << own;
  }
}

// Install folders refused for what stands on the disk rather than for their text: an existing
// file, and a folder below one that every user may write. The refusal names its cause, and
// nothing changes on disk, not even the earlier installation in the default install folder.
TEST(RefusedFolderTest, AFileOrAFolderOthersMayChangeIsNamedAndNothingChanges) {
  struct Case {
    InstallationKind kind;
    std::string path;
    std::string message;  // "" for the folder others may change, named the way the system finds it
    bool focus;           // the focus goes to the install folder's box
  };
  const Case cases[] = {
      {InstallationKind::Client, "c:\\notes.txt",
       "不能安装到文件夹 c:\\notes.txt（不是文件夹），请选择其他文件夹。", true},
      {InstallationKind::Server, "c:\\notes.txt",
       "不能安装到文件夹 c:\\notes.txt（不是文件夹），请选择其他文件夹。", true},
      {InstallationKind::Client, "c:\\Shared\\Install", "", false},
      {InstallationKind::Server, "c:\\Shared\\Install", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kindCode(c.kind)) + ": " + c.path);
    RunFixture g;
    g.fillValidSettings();
    g.addClientDatabase();
    g.addServerDatabase();
    writeFile(g.driveC() / "Install" / "setupath.txt", "c:\\Install\r\n");
    writeFile(g.driveC() / "Install" / "keep.txt", "old installation");
    writeFile(g.driveC() / "notes.txt", "a file, not a folder");
    fs::create_directories(g.driveC() / "Shared");
    fs::permissions(g.driveC() / "Shared", fs::perms::all);
    if (c.kind == InstallationKind::Server) g.chooseServer();
    g.form.setText(SettingBox::InstallFolder, c.path);
    const Tree before = treeOf(g.temp.path());

    EXPECT_EQ(g.run(), RunResult::Refused) << g.logText();
    ASSERT_EQ(g.messages.shown().size(), 1u) << g.logText();
    std::string message = c.message;
    if (message.empty()) {
      std::string shared = "z:" + (g.driveC() / "Shared").string();
      std::replace(shared.begin(), shared.end(), '/', '\\');
      message = "文件夹 " + shared + " 可被其他用户修改，不能安装到这里。";
    }
    EXPECT_EQ(g.messages.shown()[0].text, message);
    EXPECT_EQ(g.messages.shown()[0].caption, "出错");
    EXPECT_EQ(g.messages.shown()[0].buttons, MessageButtons::OkCritical);
    if (c.focus) {
      EXPECT_EQ(g.form.focusedBox(), SettingBox::InstallFolder);
    }
    EXPECT_EQ(changes(before, treeOf(g.temp.path())), "");
  }
}

// Installations one after another while another process keeps swapping the install folder, and
// a folder inside it, for a link to a folder outside (and back): nothing of the outside folder
// changes, disappears or appears, whatever the runs end with.
SLOW_TEST(SwapLoopTest, FoldersSwappedForLinksBesideFiftyInstallationsNeverTouchTheOutside) {
  RunFixture f;
  f.fillValidSettings();
  f.addClientDatabase();
  f.form.setText(SettingBox::InstallFolder, "c:\\Install");
  writeFile(f.clientPackage() / "NorVelT.exe", "program");
  for (int i = 0; i < 20; ++i)
    writeFile(f.clientPackage() / "date" / ("part" + std::to_string(i)), std::string(4096, 'p'));
  ASSERT_EQ(f.run(), RunResult::Completed) << f.logText();

  // The outside folder holds files of the names the run writes and removes.
  const fs::path outside = f.temp.path() / "outside";
  for (const char* name : {"NorVelT.exe", "setupath.txt", kIncompleteMark, "keep.txt",
                           "date/unitlib.mdb", "date/part0", "date/part7"}) {
    writeFile(outside / name, std::string("outside ") + name);
  }
  const Tree before = treeOf(outside);

  const fs::path install = f.driveC() / "Install";
  const fs::path aside = f.driveC() / "Install.swapped";
  const fs::path inner = install / "date";
  const fs::path innerAside = install / "date.swapped";
  std::atomic<bool> stop = false;
  std::atomic<long> swaps = 0;
  std::thread swapper([&] {
    std::mt19937 random(20);
    std::uniform_int_distribution<int> held(50, 1000);
    std::uniform_int_distribution<int> pause(0, 10000);
    // Each round puts a link where a folder was, waits a moment, and puts the folder back;
    // whatever a run did meanwhile may make a step fail, which is ignored.
    auto swap = [&](const fs::path& folder, const fs::path& away, const fs::path& target) {
      if (::rename(folder.c_str(), away.c_str()) != 0) return;
      if (::symlink(target.c_str(), folder.c_str()) == 0) ++swaps;
      std::this_thread::sleep_for(std::chrono::microseconds(held(random)));
      ::unlink(folder.c_str());
      ::rename(away.c_str(), folder.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    };
    while (!stop) {
      swap(install, aside, outside);
      swap(inner, innerAside, outside / "date");
      std::this_thread::yield();
    }
  });
  std::map<std::string, int> results;
  for (int i = 0; i < 50; ++i) {
    // Each run starts while the folder is one, so that the swaps land inside the runs rather than
    // before their first check.
    for (int wait = 0; wait < 1000 && !fs::is_directory(fs::symlink_status(install)); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    f.messages.clear();
    ++results[resultName(f.run())];
  }
  stop = true;
  swapper.join();
  std::printf("50 runs beside %ld swaps:", swaps.load());
  for (const auto& [result, count] : results) std::printf(" %d %s;", count, result.c_str());
  std::printf("\n");
  EXPECT_GT(swaps.load(), 0);
  EXPECT_EQ(changes(before, treeOf(outside)), "");
}

// A reinstallation killed at each point of the run leaves either the earlier installation as it
// was, every file's bytes and mode, or the new one complete; the next run completes, removes what
// the killed one left beside the install folder and says so in its log.
class KillPointTest : public ::testing::Test {
 protected:
  RunFixture f;

  void SetUp() override {
    f.fillValidSettings();
    f.chooseServer();
    f.form.setText(SettingBox::InstallFolder, "c:\\Install");
    fs::create_directories(f.serverPackage() / "date");
    makeDemoDatabase(f.serverPackage() / "date" / "serverfile.mdb", "serverfile.sql");
    writeFile(f.serverPackage() / "SerFile" / "readme.txt", "server files");
  }

  fs::path installFolder() const { return f.driveC() / "Install"; }

  // The package of one version: files that change, one only in the earlier version, one only in
  // the later, a large one copied in chunks and one with a mode of its own.
  void usePackage(int version) {
    const fs::path package = f.serverPackage();
    writeFile(package / "NorVelS.exe", "server version " + std::to_string(version));
    writeFile(package / "large.bin", std::string(3 * 1024 * 1024 + 17, 'a' + version));
    fs::remove(package / "old-only.txt");
    fs::remove(package / "new-only.txt");
    writeFile(package / (version == 1 ? "old-only.txt" : "new-only.txt"), "one version");
    writeFile(package / "tool.sh", "#!/bin/sh\n");
    fs::permissions(package / "tool.sh", version == 1 ? fs::perms(0700) : fs::perms(0750),
                    fs::perm_options::replace);
  }

  // The install folder without what the run writes after the exchange.
  Tree placed() const {
    return treeOf(installFolder(),
                  {installFolder() / "setupath.txt", installFolder() / kIncompleteMark});
  }
  std::vector<fs::path> leftovers() const {
    return {f.driveC() / ".Install.norvel-setup-new", f.driveC() / ".Install.norvel-setup-old"};
  }
};

SLOW_TEST_F(KillPointTest, AReinstallKilledAtEachPointLeavesTheOldOrTheNewAndTheNextRunClearsUp) {
  using Operation = KillAtOperation::Operation;
  using When = KillAtOperation::When;
  // The new installation, as a clean run leaves it.
  usePackage(2);
  ASSERT_EQ(f.run(), RunResult::Completed) << f.logText();
  const Tree cleanNew = treeOf(installFolder());
  const Tree placedNew = placed();
  fs::remove_all(installFolder());

  struct Case {
    const char* what;
    KillAtOperation::Point point;
  };
  const Case cases[] = {
      {"before the first file is copied", {Operation::CopyFile, "", 1}},
      {"between two files of the copy", {Operation::CopyFile, "", 3, When::After}},
      {"inside the copy of a large file", {Operation::CopyChunk, "large.bin", 2}},
      {"in the station table's database", {Operation::OpenPath, "serverfile.mdb", 2}},
      {"in the administrator account's database", {Operation::OpenPath, "serverfile.mdb", 3}},
      {"writing UserInfo.txt", {Operation::WriteTextLines, "UserInfo.txt", 1}},
      {"after UserInfo.txt", {Operation::WriteTextLines, "UserInfo.txt", 1, When::After}},
      {"just before the exchange", {Operation::SwapIntoPlace, "Install", 1}},
      {"right after the exchange", {Operation::SwapIntoPlace, "Install", 1, When::After}},
      {"writing setupath.txt", {Operation::WriteTextLines, "setupath.txt", 1}},
      {"removing the replaced installation", {Operation::RemoveFolder, "norvel-setup-new", 1}},
      {"after the replaced installation is removed",
       {Operation::RemoveFolder, "norvel-setup-new", 1, When::After}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(installFolder());
    usePackage(1);
    ASSERT_EQ(f.run(), RunResult::Completed) << f.logText();
    const Tree old = treeOf(installFolder());
    usePackage(2);

    KillAtOperation killing(f.drives(), c.point);
    pid_t child = ::fork();
    if (child == 0) {
      f.environment.useFiles(killing);
      f.run();
      ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the point was not reached";

    const Tree now = treeOf(installFolder());
    const bool isOld = changes(old, now).empty();
    const bool isNew = changes(placedNew, placed()).empty();
    EXPECT_TRUE(isOld || isNew) << "neither old nor new:\n" << changes(old, now);
    bool leftSomething = false;
    for (const fs::path& leftover : leftovers()) leftSomething |= fs::exists(leftover);

    const size_t logLines = f.log.lines().size();
    f.messages.clear();
    EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
    EXPECT_EQ(changes(cleanNew, treeOf(installFolder())), "");
    for (const fs::path& leftover : leftovers()) EXPECT_FALSE(fs::exists(leftover)) << leftover;
    std::string newLines;
    for (size_t i = logLines; i < f.log.lines().size(); ++i) newLines += f.log.lines()[i] + "\n";
    EXPECT_EQ(newLines.find("removed what an ended run left: c:\\.Install.norvel-setup-new") !=
                  std::string::npos,
              leftSomething)
        << newLines;
  }
}

}  // namespace
