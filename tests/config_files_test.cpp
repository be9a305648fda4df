/*
 * Tests the account-file and install-path-file writers and the server closing message on a
 * StageFixture whose drive c: is a temporary folder. Each test sets the run's install path and
 * padded settings, calls the writer and, where shown, the finishing step. It then compares the
 * written bytes exactly, along with the recorded failures, the shown message and the started
 * command. A missing target folder is recorded as a failure of that stage, while the later steps
 * still run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/account_file.h"
#include "config/install_path_file.h"
#include "install/closing_messages.h"
#include "support/recording_services.h"
#include "support/stage_fixture.h"

namespace norvel {
namespace {

using test::readFile;
using test::StageFixture;
using test::writeFile;

constexpr char kPassword[] = "Pa55-word";

class AccountFileTest : public ::testing::Test {
 protected:
  // The server kind with texts wrapped in spaces and a tab shows that the writer trims them.
  // SerFile is made up front because the writer does not create it, as the missing-folder test
  // shows.
  AccountFileTest() {
    t.settings.kind = InstallationKind::Server;
    t.run.InstallPath = "c:\\NorvelFile";
    t.settings.setText(SettingBox::AdministratorName, " 王小明 ");
    t.settings.setText(SettingBox::Organisation, "\t市档案局 ");
    t.settings.setText(SettingBox::Password, std::string(" ") + kPassword + " ");
    std::filesystem::create_directories(serFile());
  }
  std::filesystem::path serFile() { return t.driveC() / "NorvelFile" / "SerFile"; }
  std::filesystem::path accountFile() { return serFile() / "UserInfo.txt"; }

  StageFixture t;
};

// 王小明☆市档案局☆管理员☆F☆--☆N☆Y☆2☆ABCDE☆ABCDE☆Y☆Y☆ CR LF 市档案局 CR LF, in GBK.
const std::string kAccountFileBytes =
    "\xCD\xF5\xD0\xA1\xC3\xF7\xA1\xEE"
    "\xCA\xD0\xB5\xB5\xB0\xB8\xBE\xD6\xA1\xEE"
    "\xB9\xDC\xC0\xED\xD4\xB1\xA1\xEE"
    "F\xA1\xEE--\xA1\xEEN\xA1\xEEY\xA1\xEE"
    "2\xA1\xEE"
    "ABCDE\xA1\xEE"
    "ABCDE\xA1\xEEY\xA1\xEEY\xA1\xEE\r\n"
    "\xCA\xD0\xB5\xB5\xB0\xB8\xBE\xD6\r\n";

TEST_F(AccountFileTest, WritesTheTwoTrimmedLinesInGbk) {
  writeAccountFile(t.run);
  // The exact byte comparison also shows that the password is nowhere in the file.
  EXPECT_EQ(readFile(accountFile()), kAccountFileBytes);
  EXPECT_TRUE(t.run.steps.failures().empty());
}

TEST_F(AccountFileTest, AnExistingFileIsReplacedWhole) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because neither lambda captures anything.
    void (*make)(const std::filesystem::path& file);
  };
  const std::vector<Case> cases = {
      {"an ordinary file",
       [](const std::filesystem::path& file) { writeFile(file, "old\r\nold\r\nold\r\n"); }},
      {"a link the existence test passes over",
       [](const std::filesystem::path& file) {
         writeFile(file.parent_path() / "elsewhere.txt", "old\r\nold\r\nold\r\n");
         // After the write, reading through this path must give exactly the new bytes, with no
         // third old line left over.
         std::filesystem::create_symlink("elsewhere.txt", file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(serFile());
    std::filesystem::create_directories(serFile());
    c.make(accountFile());
    writeAccountFile(t.run);
    EXPECT_EQ(readFile(accountFile()), kAccountFileBytes);
  }
}

// The window shows the password as typed (trimmed); the log never holds it.
TEST_F(AccountFileTest, ClosingMessageShowsThePasswordOnlyAtTheWindowThenTheFileManagerOpens) {
  // The trimmed password appears only in the shown message; the log and the account file must not
  // hold it.
  writeAccountFile(t.run);
  finishServerInstallation(t.run);

  ASSERT_EQ(t.messages.shown().size(), 1u);
  const ShownMessage& shown = t.messages.shown()[0];
  EXPECT_EQ(shown.text,
            "    服务器程序安装结束。服务器管理员以用户名“王小明”及密码“Pa55-word”\n"
            "在网上任一客户机上注册登记，登录后可对服务器进行配置与管理。");
  EXPECT_EQ(shown.buttons, MessageButtons::OkOnly);
  EXPECT_EQ(shown.caption, "提示");
  ASSERT_EQ(t.commands.started().size(), 1u);
  EXPECT_EQ(t.commands.started()[0].commandLine, "explorer.exe  c:\\NorvelFile");
  EXPECT_EQ(t.commands.started()[0].windowStyle, WindowStyle::MaximizedFocus);

  EXPECT_TRUE(t.logMentions("explorer.exe  c:\\NorvelFile"));
  EXPECT_FALSE(t.logMentions(kPassword));
  EXPECT_EQ(readFile(accountFile()).find(kPassword), std::string::npos);
}

TEST_F(AccountFileTest, MissingSerFileFailsTheWriteButTheRunGoesOn) {
  std::filesystem::remove_all(serFile());
  writeAccountFile(t.run);
  finishServerInstallation(t.run);
  ASSERT_EQ(t.run.steps.failures().size(), 1u);
  // The failure is filed under the account-file stage.
  EXPECT_EQ(t.run.steps.failures()[0].stage, "账户文件");
  // The summary names the file as the run does, in Windows form, never by its native path.
  EXPECT_EQ(t.run.steps.failures()[0].reason,
            "c:\\NorvelFile\\SerFile\\UserInfo.txt: 没有那个文件或目录");
  // No file is created, yet the closing message and the file manager still follow.
  EXPECT_FALSE(std::filesystem::exists(accountFile()));
  EXPECT_EQ(t.messages.shown().size(), 1u);
  EXPECT_EQ(t.commands.started().size(), 1u);
}

TEST(InstallPathFile, RecordsTheInstallPathAndNamesTheFileOnTheLabel) {
  struct Case {
    std::string installPath;  // as the folder preparation derived it from the box
    std::string folder;       // below drive_c
    std::string bytes;
  };
  const std::vector<Case> cases = {
      // Typed as "  c:\NorvelFile\ ".
      {"c:\\NorvelFile", "NorvelFile", "c:\\NorvelFile\r\n"},
      {"c:\\文件 传输", "文件 传输", "c:\\\xCE\xC4\xBC\xFE \xB4\xAB\xCA\xE4\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installPath);
    StageFixture t;
    t.run.InstallPath = c.installPath;
    const std::filesystem::path file = t.driveC() / c.folder / "setupath.txt";
    // An older, longer file stands there first, so the exact comparison shows it is cut to the new
    // contents.
    writeFile(file, "an older\r\nlonger file\r\n");

    writeInstallPathFile(t.run);
    showInstallPathFile(t.run);

    EXPECT_EQ(readFile(file), c.bytes);
    // The label shows the install path joined to setupath.txt with a backslash.
    EXPECT_EQ(t.form.statusText(), c.installPath + "\\setupath.txt");
    EXPECT_TRUE(t.run.steps.failures().empty());
  }
}

TEST(InstallPathFile, MissingFolderFailsTheWriteAndTheLabelStillNamesTheFile) {
  StageFixture t;
  t.run.InstallPath = "c:\\NotThere";
  writeInstallPathFile(t.run);
  showInstallPathFile(t.run);
  ASSERT_EQ(t.run.steps.failures().size(), 1u);
  EXPECT_EQ(t.run.steps.failures()[0].stage, "安装路径文件");
  // The label still names the file even though its write failed.
  EXPECT_EQ(t.form.statusText(), "c:\\NotThere\\setupath.txt");
}

}  // namespace
}  // namespace norvel
