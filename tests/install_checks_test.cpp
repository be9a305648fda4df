// The checks an installation makes before it touches anything: the places it must never empty,
// and the settings that the installed programs could not store or use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "install/protected_places.h"
#include "run_fixture.h"
#include "tree_snapshot.h"

namespace fs = std::filesystem;
using namespace norvel;
using namespace norvel::test;

namespace {

// The Windows form of a native path on z:.
std::string onDriveZ(const fs::path& native) {
  std::string path = "z:" + native.string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST(ProtectedPlacesTest, RunPlacesTheirHoldersAndSystemFoldersAreRefused) {
  RunPlaces places;
  places.packageFolder = "/srv/pkg";
  places.packageFolders = {"/srv/pkg/服务器", "/srv/pkg/客户机"};
  places.prefix = "/opt/p";
  places.driveC = "/opt/p/drive_c";
  places.driveTops = {"/opt/p/drive_c", "/"};
  places.logFolder = "/home/ann/.local/state/norvel-setup";
  places.lockFolder = "/run/user/1000";
  places.autostartFolder = "/home/ann/.config/autostart";
  places.homeFolders = {"/home", "/root", "/home/ann", "/var/www"};
  const ProtectedPlaces protectedPlaces(places);

  const struct {
    const char* folder;
    bool allowed;
  } cases[] = {
      {"/srv/pkg", false},
      {"/srv", false},
      {"/srv/pkg/客户机", false},
      {"/srv/pkg/客户机/date", false},
      {"/srv/pkg/服务器/../客户机/", false},
      {"/srv/pkg/elsewhere", true},
      {"/opt/p", false},
      {"/opt", false},
      {"/opt/p/dosdevices", false},
      {"/opt/p/drive_c", false},
      {"/opt/p/drive_c/NorvelFile", true},
      {"/opt/p/drive_c/windows", false},
      {"/opt/p/drive_c/WINDOWS/system32", false},
      {"/opt/p/drive_c/windows2", true},
      {"/opt/other", true},
      {"/home/ann", false},
      {"/home/ann/", false},
      {"/home", false},
      {"/home/ann/soft", true},
      {"/home/ann/.local/state", false},
      {"/home/ann/.config", false},
      {"/home/ann/.local/state/norvel-setup/sub", true},
      {"/root", false},
      {"/root/soft", true},
      {"/var/www/site", false},
      {"/etc/x", false},
      {"/usr/local", false},
      {"/lib64", false},
      {"/libexec/x", false},
      {"/boot/x", false},
      {"/", false},
      {"/tmp", false},
      {"/tmp/soft", true},
      {"/tmp/soft/../..", false},
      {"/mnt/data", true},
      {"/media/cd/soft", true},
      {"/data/soft", false},
      {"/run/user/1000", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(protectedPlaces.allow(c.folder), c.allowed) << c.folder;
  }
}

class ProtectedRunTest : public ::testing::Test {
 protected:
  ProtectedRunTest() {
    f.fillValidSettings();
    f.addClientDatabase();
    writeFile(f.clientPackage() / "NorVelT.exe", "program");
    writeFile(f.temp.path() / "elsewhere" / "letter.doc", "mine");
  }
  RunFixture f;
};

TEST_F(ProtectedRunTest, RefusedPlacesAreLeftAsTheyWere) {
  fs::create_directory_symlink(f.package, f.temp.path() / "link-to-package");
  fs::create_directory_symlink("/etc", f.temp.path() / "link-to-etc");
  const std::string cases[] = {
      onDriveZ(f.package),
      onDriveZ(f.temp.path()),
      onDriveZ(f.clientPackage()),
      onDriveZ(f.clientPackage() / "date"),
      onDriveZ(f.prefix),
      onDriveZ(f.prefix / "dosdevices"),
      onDriveZ(f.temp.path() / "elsewhere" / ".." / "package" / "客户机"),
      onDriveZ(f.temp.path() / "link-to-package"),
      onDriveZ(f.temp.path() / "link-to-etc" / "x"),
      f.package.string(),
      "c:\\windows\\system32",
      "C:\\Windows",
      "c:\\..\\..",
      "z:\\etc\\x",
      "z:\\usr\\local",
      "z:\\root",
      "z:\\home",
      "z:\\tmp",
  };
  for (const auto& folder : cases) {
    SCOPED_TRACE(folder);
    f.messages.clear();
    const Tree before = treeOf(f.temp.path());
    f.form.setText(SettingBox::InstallFolder, folder);
    EXPECT_EQ(f.run(), RunResult::Refused) << f.logText();
    ASSERT_EQ(f.messages.shown().size(), 1u);
    // A link or a name Windows cannot use is refused with its reason in brackets.
    const std::string& text = f.messages.shown()[0].text;
    EXPECT_EQ(text.rfind("不能安装到文件夹 " + folder, 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("，请选择其他文件夹。")) << text;
    EXPECT_EQ(f.messages.shown()[0].caption, "出错");
    EXPECT_EQ(f.messages.shown()[0].buttons, MessageButtons::OkCritical);
    EXPECT_EQ(changes(before, treeOf(f.temp.path())), "");
  }
}

TEST_F(ProtectedRunTest, OrdinaryPlacesInstall) {
  const std::pair<std::string, fs::path> cases[] = {
      {"c:\\NorvelFile", f.driveC() / "NorvelFile"},
      {"c:\\Program Files\\Norvel", f.driveC() / "Program Files" / "Norvel"},
      {onDriveZ(f.temp.path() / "elsewhere"), f.temp.path() / "elsewhere"},
      {(f.temp.path() / "native").string(), f.temp.path() / "native"},
      {onDriveZ(f.package / "installed"), f.package / "installed"},
  };
  for (const auto& [folder, native] : cases) {
    SCOPED_TRACE(folder);
    f.messages.clear();
    f.form.setText(SettingBox::InstallFolder, folder);
    EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
    EXPECT_EQ(readFile(native / "NorVelT.exe"), "program");
    EXPECT_FALSE(fs::exists(native / "letter.doc"));
  }
}

}  // namespace

namespace {

struct StorableCase {
  InstallationKind kind;
  SettingBox box;
  std::string value;
  std::string message;  // "": passes
};

std::string unstorable(const std::string& character) {
  return "输入的内容含有无法保存的字符“" + character + "”，请修改。";
}

TEST(StorableSettingsTest, UnstorableTextsAndBadPortsAreRefusedBeforeAnyFolderIsTouched) {
  const std::string badPort = "端口号必须是 1 到 65535 之间的整数。";
  const StorableCase cases[] = {
      {InstallationKind::Server, SettingBox::AdministratorName, "Łukasz", unstorable("Ł")},
      {InstallationKind::Server, SettingBox::Organisation, "单位\xF0\x9F\x98\x80",
       unstorable("\xF0\x9F\x98\x80")},
      {InstallationKind::Server, SettingBox::InstallFolder, "c:\\Ł", unstorable("Ł")},
      {InstallationKind::Client, SettingBox::InstallFolder, "c:\\安装\\Ł", unstorable("Ł")},
      {InstallationKind::Server, SettingBox::AdministratorName, "王\xFF",
       unstorable("\xEF\xBF\xBD")},
      {InstallationKind::Server, SettingBox::FilePort, "x", badPort},
      {InstallationKind::Server, SettingBox::FilePort, "99999", badPort},
      {InstallationKind::Server, SettingBox::FilePort, "65536", badPort},
      {InstallationKind::Server, SettingBox::MessagePort, "0", badPort},
      {InstallationKind::Server, SettingBox::MessagePort, "-5", badPort},
      {InstallationKind::Server, SettingBox::MessagePort, "+80", badPort},
      {InstallationKind::Server, SettingBox::MessagePort, "\xEF\xBC\x98\xEF\xBC\x90",
       badPort},  // full-width 80
      {InstallationKind::Client, SettingBox::ServerPort, "20 80", badPort},
      {InstallationKind::Client, SettingBox::ServerPort, "8o", badPort},
      {InstallationKind::Server, SettingBox::Organisation, "Café 单位", ""},
      {InstallationKind::Server, SettingBox::Password, "Łukasz",
       ""},  // the password goes into no code-page-936 file
      {InstallationKind::Client, SettingBox::AdministratorName, "Łukasz",
       ""},  // a client run never looks at the server boxes
      {InstallationKind::Client, SettingBox::FilePort, "x", ""},
      {InstallationKind::Server, SettingBox::FilePort, " 65535 ", ""},
      {InstallationKind::Server, SettingBox::MessagePort, "0080", ""},
      {InstallationKind::Client, SettingBox::ServerPort, "1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kindCode(c.kind)) + " " + std::to_string(static_cast<int>(c.box)) +
                 " " + c.value);
    RunFixture g;
    g.fillValidSettings();
    g.addClientDatabase();
    g.form.setText(SettingBox::InstallFolder, "c:\\Install");
    writeFile(g.driveC() / "Install" / "setupath.txt", "c:\\Install\r\n");
    writeFile(g.driveC() / "Install" / "keep.txt", "old installation");
    g.window.InstallKind = c.kind;
    g.form.setText(c.box, c.value);
    const Tree before = treeOf(g.temp.path());
    const RunResult result = g.run();
    if (c.message.empty()) {
      EXPECT_NE(result, RunResult::Refused) << g.logText();
      continue;
    }
    EXPECT_EQ(result, RunResult::Refused);
    ASSERT_EQ(g.messages.shown().size(), 1u);
    EXPECT_EQ(g.messages.shown()[0].text, c.message);
    EXPECT_EQ(g.messages.shown()[0].caption, "出错");
    EXPECT_EQ(g.messages.shown()[0].buttons, MessageButtons::OkCritical);
    EXPECT_EQ(g.form.focusedBox(), c.box);
    EXPECT_EQ(changes(before, treeOf(g.temp.path())), "");
  }
}

TEST(StorableSettingsTest, TheWindowsOwnChecksComeFirstAndTheFolderBeforeTheNames) {
  const std::vector<std::pair<SettingBox, std::string>> boxes = {
      {SettingBox::InstallFolder, "c:\\Ł"},
      {SettingBox::AdministratorName, "Łukasz"},
      {SettingBox::FilePort, "x"}};
  RunFixture g;
  g.fillValidSettings();
  g.window.InstallKind = InstallationKind::Server;
  for (const auto& [box, text] : boxes) g.form.setText(box, text);
  g.form.setText(SettingBox::Password, "");
  EXPECT_EQ(g.run(), RunResult::Refused);
  g.form.setText(SettingBox::Password, "pw");
  EXPECT_EQ(g.run(), RunResult::Refused);
  g.form.setText(SettingBox::InstallFolder, "c:\\Install");
  EXPECT_EQ(g.run(), RunResult::Refused);
  g.form.setText(SettingBox::AdministratorName, "Wang");
  EXPECT_EQ(g.run(), RunResult::Refused);
  EXPECT_EQ(g.messages.texts(),
            (std::vector<std::string>{"请输入系统管理员的密码。", unstorable("Ł"), unstorable("Ł"),
                                      "端口号必须是 1 到 65535 之间的整数。"}));
  EXPECT_EQ(g.form.focusedBox(), SettingBox::FilePort);
  EXPECT_FALSE(fs::exists(g.driveC() / "Install"));
}

}  // namespace
