// A reinstall and `uninstall --files` ended, or failed, at every call that changes the disk, one
// call per run: an interposer loaded into the program counts those calls and strikes the n-th.
// After each struck run the install folder is the old or the new installation exactly (for the
// removal: the old one with files missing, none changed), nothing outside the program's own
// places changed, and the next ordinary run ends well and leaves what an unbroken run leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/whole_file.h"
#include "program_start.h"
#include "slow_test.h"
#include "sql_fixture.h"
#include "temp_folder.h"
#include "tree_snapshot.h"

namespace fs = std::filesystem;
using namespace norvel;
using namespace norvel::test;

namespace {

const fs::path kInterposer = NORVEL_CRASH_INTERPOSER_PATH;

struct Strike {
  const char* mode;  // exit, EIO, ENOSPC or EACCES
};

// One whole machine under a folder: the Wine prefix, the package, the program's state, log and
// login-entry places. Made once as the old installation and copied for every struck run.
class Machine {
 public:
  explicit Machine(const fs::path& root) : root_(root) {}

  fs::path prefix() const { return root_ / "prefix"; }
  fs::path installed() const { return prefix() / "drive_c" / "NorvelFile"; }
  fs::path package() const { return root_ / "package"; }

  void makePackage(const std::string& version) const {
    const fs::path client = package() / "客户机";
    writeFile(client / "NorVelT.exe", "client main program " + version);
    writeFile(client / "Music" / "security.wav", "RIFF " + version);
    writeFile(client / "帮助" / "readme.txt", "help " + version);
    if (!fs::exists(client / "date" / "unitlib.mdb"))
      makeDemoDatabase(client / "date" / "unitlib.mdb", "unitlib.sql");
  }

  // Runs the program with the interposer (counting, or striking the given call).
  int run(const std::vector<std::string>& arguments, long strikeAt = 0, const char* mode = "exit",
          bool interposed = true) const {
    std::vector<std::string> argv = {setupExecutable().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = setupEnvironment(root_);
    std::erase_if(environment, [](const std::string& e) { return e.rfind("WINE=", 0) == 0; });
    environment.push_back("WINE=none");
    if (interposed) {
      environment.push_back("LD_PRELOAD=" + kInterposer.string());
      environment.push_back("NORVEL_SWEEP_AT=" + std::to_string(strikeAt));
      environment.push_back(std::string("NORVEL_SWEEP_MODE=") + mode);
      environment.push_back("NORVEL_SWEEP_COUNT_FILE=" + (root_ / "count").string());
    }
    fs::create_directories(root_ / "work");
    const pid_t child = startProgram({.arguments = argv,
                                      .environment = environment,
                                      .input = "/dev/null",
                                      .output = root_ / "stdout",
                                      .errors = root_ / "stderr",
                                      .folder = root_ / "work",
                                      .timeLimitSeconds = 60});
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::string> install() const {
    return {"install", "--kind",    "client",           "--dir",       "c:\\NorvelFile", "--prefix",
            prefix(),  "--package", package().string(), "--server-ip", "192.168.1.10",   "--yes"};
  }
  std::vector<std::string> uninstall() const {
    return {"uninstall", "--files", "--yes", "--prefix", prefix(), "--dir", "c:\\NorvelFile"};
  }

  long count() const { return std::stol(readFile(root_ / "count")); }
  std::string output() const { return readFile(root_ / "stdout") + readFile(root_ / "stderr"); }

  // Everything but the install folder, what a run leaves beside it, and the program's own state.
  Tree outside() const {
    std::vector<fs::path> skipped = {
        root_ / "state", root_ / "stdout", root_ / "stderr",  root_ / "count",
        root_ / "work",  root_ / "config", root_ / "runtime", prefix() / "norvel-registry.reg"};
    // The registry store's file and its temporary while it is replaced are the program's own.
    for (const auto& entry : fs::directory_iterator(prefix())) {
      if (entry.path().filename().string().find("norvel-registry.reg") != std::string::npos)
        skipped.push_back(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(prefix() / "drive_c")) {
      if (entry.path().filename().string().find("NorvelFile") != std::string::npos)
        skipped.push_back(entry.path());
    }
    return treeOf(root_, skipped);
  }

  // The prefix and the login-entry places: what two ended runs must leave alike.
  Tree result() const {
    return treeOf(root_, {root_ / "state", root_ / "stdout", root_ / "stderr", root_ / "count",
                          root_ / "work", package()});
  }

 private:
  fs::path root_;
};

void copyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

class CrashSweepTest : public ::testing::Test {
 protected:
  TempFolder temp;
  fs::path oldMachine() const { return temp.path() / "old"; }
  fs::path scratch() const { return temp.path() / "run"; }

  // The old installation (package version 1), the package at version 2, made where every run
  // takes place (the login entry's name and the stored values hold its paths) and kept under
  // oldMachine() to be put back before each run.
  void SetUp() override {
    Machine old(scratch());
    old.makePackage("1");
    ASSERT_EQ(old.run(old.install(), 0, "exit", false), 0) << old.output();
    old.makePackage("2");
    copyTree(scratch(), oldMachine());
  }

  // What an unbroken run leaves: its install folder and its result.
  struct Reference {
    Tree folder, result;
    long calls;
  };
  Reference unbroken(bool reinstall) {
    copyTree(oldMachine(), scratch());
    Machine m(scratch());
    EXPECT_EQ(m.run(reinstall ? m.install() : m.uninstall()), 0) << m.output();
    return {fs::exists(m.installed()) ? treeOf(m.installed()) : Tree{}, m.result(), m.count()};
  }

  // Strikes every call of the run in turn, in each mode, and checks what it left.
  void sweep(bool reinstall) {
    const Tree oldFolder = treeOf(Machine(scratch()).installed());
    const Reference done = unbroken(reinstall);
    ASSERT_GT(done.calls, 0);
    for (long n = 1; n <= done.calls; ++n) {
      static const char* const kFailures[] = {"EIO", "ENOSPC", "EACCES"};
      for (const char* mode : {"exit", kFailures[n % 3]}) {
        SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(done.calls) + ", " +
                     mode);
        copyTree(oldMachine(), scratch());
        Machine m(scratch());
        const Tree outsideBefore = m.outside();
        const auto args = reinstall ? m.install() : m.uninstall();
        m.run(args, n, mode);
        const Tree left = fs::exists(m.installed()) ? treeOf(m.installed()) : Tree{};
        if (reinstall) {
          // The new installation keeps its mark of an unfinished run until the steps after the
          // exchange (start entries, registrations) are done: the next run replaces it.
          Tree unmarked = left;
          unmarked.erase(".norvel-setup-incomplete");
          EXPECT_TRUE(left == oldFolder || unmarked == done.folder) << changes(oldFolder, left);
        } else {
          // Beside what is left of the old files only the mark of the unfinished removal (or
          // its temporary) may stand.
          for (const auto& [name, content] : left) {
            if (name.find(".norvel-setup-incomplete") != std::string::npos) continue;
            auto old = oldFolder.find(name);
            EXPECT_TRUE(old != oldFolder.end() && old->second == content) << name;
          }
        }
        EXPECT_EQ(changes(outsideBefore, m.outside()), "");
        ASSERT_EQ(m.run(args, 0, "exit", false), 0) << m.output();
        // A removal ended at its last call (the folder's own rmdir) leaves the folder empty and
        // no longer known as an installation: the next run has nothing to remove, and the empty
        // folder stays.
        if (!reinstall && n == done.calls) {
          EXPECT_TRUE(fs::remove(m.installed()));
        }
        EXPECT_EQ(changes(done.result, m.result()), "");
        if (HasFailure()) return;  // the first call that breaks is the one to read
      }
    }
  }
};

SLOW_TEST_F(CrashSweepTest, AReinstallStruckAtAnyCallLeavesTheOldOrTheNewInstallation) {
  sweep(true);
}

SLOW_TEST_F(CrashSweepTest, UninstallWithFilesStruckAtAnyCallRemovesOnlyAndFinishesNextTime) {
  sweep(false);
}

}  // namespace
