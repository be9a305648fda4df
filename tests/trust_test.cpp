// Places that another user controls, tried as root and as an ordinary user (nobody) through the
// real executable: nothing is written there, nothing is made there before a refusal, and nothing
// that user planted is taken for the caller's own. Needs root (to act as both callers and to
// hand folders to another user); skipped otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "callers.h"
#include "platform/drive_map.h"
#include "program_start.h"
#include "sql_fixture.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace norvel::test {
namespace {

// A folder of the other user's, made with the bits given.
fs::path otherUsersFolder(const fs::path& path, mode_t mode, uid_t owner = kOtherUser) {
  fs::create_directories(path);
  ::chmod(path.c_str(), mode);
  if (::lchown(path.c_str(), owner, owner) != 0) ADD_FAILURE() << path;
  return path;
}

class TrustTest : public ::testing::TestWithParam<Caller> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    makeCallerFolders(temp.path());
    writeFile(package() / "客户机" / "NorVelT.exe", "client main program");
    makeDemoDatabase(package() / "客户机" / "date" / "unitlib.mdb", "unitlib.sql");
    writeFile(package() / "服务器" / "NorVelT.exe", "server main program");
    writeFile(package() / "服务器" / "SerFile" / "placeholder.txt", "kept");
    makeDemoDatabase(package() / "服务器" / "date" / "serverfile.mdb", "serverfile.sql");
    ownTreeBy(temp.path(), GetParam().uid);
  }

  fs::path package() const { return temp.path() / "package"; }
  fs::path prefix() const { return temp.path() / "prefix"; }

  // Runs the setup program as the caller, with the test's folders and without Wine; extra
  // environment entries replace those of their name. Gives the exit status; what it said on
  // standard error stands in err.
  int run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {}) {
    const CallerOutcome done = runSetupAs(GetParam().uid, temp.path(), arguments, extra);
    err = done.err;
    return done.status;
  }

  std::vector<std::string> clientInstall(const std::string& folder = "c:\\NorvelFile") const {
    return {"install", "--kind",    "client",           "--server-ip", "10.0.0.1",        "--dir",
            folder,    "--package", package().string(), "--prefix",    prefix().string(), "--yes"};
  }

  TempFolder temp;
  std::string err;
};

TEST_P(TrustTest, NothingIsWrittenOrMadeWhereAnotherUserHasControl) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>()> arrange;  // gives environment changes
    fs::path untouched;  // must still be as arranged: missing, or an empty folder
  };
  const fs::path others = temp.path() / "others";
  const Case cases[] = {
      {"the autostart folder is a link into another user's folder",
       [&] {
         otherUsersFolder(others / "autostart", 0755);
         fs::create_directory_symlink(others / "autostart", temp.path() / "config" / "autostart");
         return std::vector<std::string>{};
       },
       others / "autostart"},
      {"XDG_CONFIG_HOME inside another user's folder",
       [&] {
         otherUsersFolder(others, 0755);
         return std::vector<std::string>{"XDG_CONFIG_HOME=" + (others / "config").string()};
       },
       others / "config"},
      {"XDG_STATE_HOME inside another user's folder (their home, say)",
       [&] {
         otherUsersFolder(others, 0755);
         return std::vector<std::string>{"XDG_STATE_HOME=" + (others / "state").string()};
       },
       others / "state"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    fs::remove_all(others);
    fs::remove(temp.path() / "config" / "autostart");
    fs::remove_all(prefix());
    const std::vector<std::string> changes = one.arrange();
    // Refused before the run starts: no prefix is made, no log opened, nothing copied.
    EXPECT_EQ(run(clientInstall(), changes), 1) << err;
    EXPECT_NE(err.find("可被其他用户修改，不能安装到这里。"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(prefix()));
    std::error_code error;
    EXPECT_TRUE(!fs::exists(one.untouched) || fs::is_empty(one.untouched, error)) << one.untouched;
  }
}

// An entry an earlier version left in the system's autostart folder is removed there, but never
// through a link that leads into another user's folder.
TEST_P(TrustTest, NoEntryIsRemovedThroughALinkIntoAnotherUsersFolder) {
  ASSERT_EQ(run(clientInstall()), 0) << err;
  const fs::path others = otherUsersFolder(temp.path() / "others" / "autostart", 0777);
  const fs::path theirs = others / "norvel-NorvelF.desktop";
  writeFile(theirs, "[Desktop Entry]\nType=Application\nName=NorvelF\nExec=true\n");
  fs::create_directory_symlink(others, temp.path() / "xdg" / "autostart");
  EXPECT_EQ(run({"uninstall", "--yes", "--prefix", prefix().string()}), 1) << err;
  EXPECT_NE(err.find("可被其他用户修改"), std::string::npos) << err;
  EXPECT_TRUE(fs::exists(theirs));
}

// In a folder that everyone may write (with the sticky bit, as /tmp), another user can make a
// folder under the name a cut-off run moves an old installation aside to.
TEST_P(TrustTest, AnotherUsersFolderUnderTheAsideNameIsNotRestored) {
  const fs::path shared = temp.path() / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  const fs::path planted = otherUsersFolder(shared / ".NorvelFile.norvel-setup-old", 0755);
  writeFile(planted / "NorVelT.exe", "planted");
  ownBy(planted / "NorVelT.exe", kOtherUser);
  EXPECT_EQ(run(clientInstall(windowsForm((shared / "NorvelFile").string()))), 0) << err;
  EXPECT_EQ(readFile(shared / "NorvelFile" / "NorVelT.exe"), "client main program");
  EXPECT_EQ(readFile(planted / "NorVelT.exe"), "planted");
}

// The server's backup goes to the log's folder; one of another user's (sticky and open to all,
// so that the caller could write there) gets no archive, and nothing is removed.
TEST_P(TrustTest, ABackupFolderOfAnotherUserIsRefusedAndNothingIsRemoved) {
  const fs::path password = temp.path() / "password";
  writeFile(password, "Zq7-secret-PW\n");
  ownBy(password, GetParam().uid);
  const std::vector<std::string> install = {"install",
                                            "--kind",
                                            "server",
                                            "--org",
                                            "市档案局",
                                            "--ip",
                                            "10.1.2.3",
                                            "--admin",
                                            "王工",
                                            "--prefix",
                                            prefix().string(),
                                            "--package",
                                            package().string(),
                                            "--password-file",
                                            password.string(),
                                            "--yes"};
  ASSERT_EQ(run(install), 0) << err;
  const fs::path installed = prefix() / "drive_c" / "NorvelFile";
  ASSERT_TRUE(fs::exists(installed / "date" / "serverfile.mdb"));
  // For root another user's folder; for an ordinary user root's, which it trusts as a place but
  // whose folder is not its own.
  const uid_t owner = GetParam().uid == 0 ? kOtherUser : 0;
  const fs::path state = temp.path() / "state2";
  fs::create_directory(state);
  ownBy(state, GetParam().uid);
  const fs::path backups = otherUsersFolder(state / "norvel-setup", 01777, owner);
  EXPECT_EQ(run({"uninstall", "--files", "--yes", "--prefix", prefix().string()},
                {"XDG_STATE_HOME=" + state.string()}),
            1)
      << err;
  EXPECT_TRUE(fs::exists(installed / "date" / "serverfile.mdb"));
  for (const auto& entry : fs::directory_iterator(backups)) {
    EXPECT_NE(entry.path().filename().string().rfind("backup-", 0), 0u) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Callers, TrustTest, ::testing::ValuesIn(kCallers),
                         [](const auto& instance) {
                           return std::string(instance.param.uid == 0 ? "Root" : "OrdinaryUser");
                         });

}  // namespace
}  // namespace norvel::test
