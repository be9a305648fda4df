// The checks an installation makes before it touches anything: the places it must never empty,
// and the settings that the installed programs could not store or use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install/protected_places.h"
#include "run_fixture.h"
#include "slow_test.h"
#include "tree_snapshot.h"

namespace fs = std::filesystem;
using namespace norvel;
using namespace norvel::test;

namespace {

// The Windows form of a native path on z:.
std::string onDriveZ(const fs::path& native) {
  // Prefixing "z:" and turning each '/' into '\\' gives, for example, "/tmp/t/package" →
  // "z:\\tmp\\t\\package"; the argument must be absolute so the result starts "z:\\".
  std::string path = "z:" + native.string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// A user's home that is there is never emptied; one that is not there holds nothing to lose.
TEST(ProtectedPlacesTest, AHomeThatIsThereIsRefusedAndOneThatIsNotIsAnOrdinaryFolder) {
  TempFolder temp;
  // canonical removes any links in the temporary path, so the homes handed to ProtectedPlaces and
  // the folders checked below share one spelling.
  const fs::path homes = fs::canonical(temp.path()) / "home";
  // Only bob's home exists, with a docs folder inside; carol's home is listed but never created.
  fs::create_directories(homes / "bob" / "docs");
  RunPlaces places;
  // The list holds one home that exists and one that does not; the cases below depend on that
  // difference.
  places.homeFolders = std::vector<fs::path>{homes / "bob", homes / "carol"};
  const ProtectedPlaces protectedPlaces(places);
  // Each case pairs a folder with the answer allow() must give. The parent of bob's home is
  // refused because it holds him, while a folder inside his home is allowed. Carol's home and
  // anything below it are allowed because they do not exist.
  const struct {
    fs::path folder;
    bool allowed;
  } cases[] = {
      {homes / "bob", false},           {homes, false},           // holds a home
      {homes / "bob" / "docs", true},   {homes / "carol", true},  // not there
      {homes / "carol" / "soft", true},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE adds the folder to any failure inside this iteration, so the failing case can
    // be found.
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(protectedPlaces.allow(c.folder), c.allowed);
  }
}

TEST(ProtectedPlacesTest, RunPlacesTheirHoldersAndSystemFoldersAreRefused) {
  // None of these paths need exist. The check works on the settings alone, so home folders may be
  // listed that are not on this machine.
  RunPlaces places;
  places.packageFolder = "/srv/pkg";
  places.packageFolders = {"/srv/pkg/服务器", "/srv/pkg/客户机"};
  places.prefix = "/opt/p";
  places.driveC = "/opt/p/drive_c";
  places.driveTops = {"/opt/p/drive_c", "/"};
  places.logFolder = "/home/ann/.local/state/norvel-setup";
  places.lockFolder = "/run/user/1000";
  places.autostartFolder = "/home/ann/.config/autostart";
  // "/home" is listed as a home as well as holding "/home/ann"; both must be refused below.
  places.homeFolders = {"/home", "/root", "/home/ann", "/var/www"};
  const ProtectedPlaces protectedPlaces(places);

  // The expectations fix the rules. A folder is refused when it is a run place or holds one.
  // Dot-dot parts and trailing separators are resolved first, as "/srv/pkg/服务器/../客户机/" shows.
  // Windows folder names match regardless of case ("WINDOWS/system32"), but only as whole
  // components ("windows2" passes). A folder below a home or below the log folder may still be
  // allowed.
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
    // The folder is streamed into the failure text here instead of being traced with SCOPED_TRACE.
    EXPECT_EQ(protectedPlaces.allow(c.folder), c.allowed) << c.folder;
  }
}

// Each test gets one RunFixture with valid settings, a client database, a program file in the
// client package, and a user's file outside the package. A run that emptied the wrong place would
// lose that file.
class ProtectedRunTest : public ::testing::Test {
 protected:
  ProtectedRunTest() {
    f.fillValidSettings();
    f.addClientDatabase();
    writeFile(f.clientPackage() / "NorVelT.exe", "program");
    // letter.doc lies outside the package, so it shows up in the tree snapshot if a refused run
    // removes it.
    writeFile(f.temp.path() / "elsewhere" / "letter.doc", "mine");
  }
  RunFixture f;
};

TEST_F(ProtectedRunTest, RefusedPlacesAreLeftAsTheyWere) {
  // Two links inside the temporary folder, one to the package and one to /etc. Reaching a place
  // through either must be refused just as the target itself is.
  fs::create_directory_symlink(f.package, f.temp.path() / "link-to-package");
  fs::create_directory_symlink("/etc", f.temp.path() / "link-to-etc");
  // The cases cover z: forms of the fixture's run places, a dot-dot path that lands in a package
  // folder, both links, the package as a native path, Windows system folders on c: (in either
  // case), "c:\\..\\.." which climbs above drive c, and z: forms of system folders.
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
    // Clearing the recorded messages makes the count of one below hold per case, not across the
    // whole loop.
    f.messages.clear();
    // The snapshot is taken before each run, so only that run's changes are compared.
    const Tree before = treeOf(f.temp.path());
    f.form.setText(SettingBox::InstallFolder, folder);
    EXPECT_EQ(f.run(), RunResult::Refused) << f.logText();
    ASSERT_EQ(f.messages.shown().size(), 1u);
    // A link or a name Windows cannot use is refused with its reason in brackets.
    const std::string& text = f.messages.shown()[0].text;
    // rfind starting at position 0 can only match at the start, so this is a starts-with test. The
    // text may carry a bracketed reason between the folder and the ending, so only the two ends
    // are checked.
    EXPECT_EQ(text.rfind("不能安装到文件夹 " + folder, 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("，请选择其他文件夹。")) << text;
    EXPECT_EQ(f.messages.shown()[0].caption, "出错");
    EXPECT_EQ(f.messages.shown()[0].buttons, MessageButtons::OkCritical);
    // changes gives "" when the two snapshots are the same.
    EXPECT_EQ(changes(before, treeOf(f.temp.path())), "");
  }
}

SLOW_TEST_F(ProtectedRunTest, OrdinaryPlacesInstall) {
  // All five installs run one after another in the same fixture. They include a folder beside the
  // package reached through z:, a native path typed as is, and a folder inside the package folder,
  // which, unlike the package folders themselves, may be used.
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
    // For the "elsewhere" case, letter.doc was already in the folder and must be gone afterwards:
    // the install folder holds only the package's files. For the other folders the file was never
    // there.
    EXPECT_FALSE(fs::exists(native / "letter.doc"));
  }
}

}  // namespace

namespace {

// A setting a run refuses before it touches any folder: the message, its buttons and the box that
// gets the focus. Cases without a message pass the checks.
struct SettingCase {
  InstallationKind kind;
  SettingBox box;
  std::string value;
  std::string message;  // "": passes
  // OkOnly is what the window's own checks show. The checks on what the stored files can hold use
  // OkCritical, and the test loop also uses the buttons to tell which kind of check should move
  // the focus.
  MessageButtons buttons = MessageButtons::OkOnly;
};

// Builds the message for a character the stored files cannot hold, with that character quoted
// inside it.
std::string unstorable(const std::string& character) {
  return "输入的内容含有无法保存的字符“" + character + "”，请修改。";
}

// The cases are gathered into one list first, then each is run in a fresh fixture so that no case
// sees another's changes.
SLOW_TEST(SettingsCheckTest, RefusedSettingsNameTheirCauseAndTouchNothing) {
  const std::string badPort = "端口号必须是 1 到 65535 之间的整数。";
  constexpr auto server = InstallationKind::Server;
  constexpr auto client = InstallationKind::Client;
  constexpr auto critical = MessageButtons::OkCritical;
  // The box under test is set on top of otherwise valid settings, so each message below can only
  // come from that one box.
  std::vector<SettingCase> cases = {
      // Missing or malformed settings, in the order the window asks for them.
      {server, SettingBox::Organisation, "  ", "请输入使用单位名称。"},
      {server, SettingBox::ServerCardAddress, "", "请输入服务网卡的IP地址。"},
      {server, SettingBox::ServerCardAddress, "127", "IP地址输入出错。"},
      {server, SettingBox::ServerCardAddress, "10。0", "IP地址输入出错。"},
      {server, SettingBox::FilePort, "", "请输入文件服务端口的端口号。"},
      {server, SettingBox::MessagePort, "\t", "请输入消息服务端口的端口号。"},
      {server, SettingBox::AdministratorName, "", "请输入系统管理员的真实姓名。"},
      {server, SettingBox::Password, "   ", "请输入系统管理员的密码。"},
      {client, SettingBox::ClientServerAddress, "\xE3\x80\x80", "请输入服务器IP地址。"},
      {client, SettingBox::ClientServerAddress, "10 0 0 1", "IP地址输入出错。"},
      {client, SettingBox::ClientServerPort, "", "请输入服务端口的端口号。"},
      // Texts the code-page-936 files cannot hold, and ports no program can listen on.
      {server, SettingBox::AdministratorName, "Łukasz", unstorable("Ł"), critical},
      {server, SettingBox::Organisation, "单位\xF0\x9F\x98\x80", unstorable("\xF0\x9F\x98\x80"),
       critical},
      {server, SettingBox::InstallFolder, "c:\\Ł", unstorable("Ł"), critical},
      {client, SettingBox::InstallFolder, "c:\\安装\\Ł", unstorable("Ł"), critical},
      {server, SettingBox::AdministratorName, "王\xFF", unstorable("\xEF\xBF\xBD"), critical},
      {server, SettingBox::FilePort, "x", badPort, critical},
      {server, SettingBox::FilePort, "99999", badPort, critical},
      {server, SettingBox::FilePort, "65536", badPort, critical},
      {server, SettingBox::MessagePort, "0", badPort, critical},
      {server, SettingBox::MessagePort, "-5", badPort, critical},
      {server, SettingBox::MessagePort, "+80", badPort, critical},
      {server, SettingBox::MessagePort, "\xEF\xBC\x98\xEF\xBC\x90", badPort,
       critical},  // full-width 80
      {client, SettingBox::ClientServerPort, "20 80", badPort, critical},
      {client, SettingBox::ClientServerPort, "8o", badPort, critical},
      // Accepted: a client run never looks at the server boxes, the password goes into no
      // code-page-936 file, and surrounding blanks are trimmed.
      {client, SettingBox::Organisation, "", ""},
      {client, SettingBox::AdministratorName, "Łukasz", ""},
      {client, SettingBox::FilePort, "x", ""},
      {server, SettingBox::ClientServerAddress, "", ""},
      {server, SettingBox::ServerCardAddress, " 10.0.0.1 ", ""},
      {server, SettingBox::Organisation, "Café 单位", ""},
      {server, SettingBox::Password, "Łukasz", ""},
      {server, SettingBox::FilePort, " 65535 ", ""},
      {server, SettingBox::MessagePort, "0080", ""},
      {client, SettingBox::ClientServerPort, " 20080 ", ""},
      {client, SettingBox::ClientServerPort, "1", ""},
  };
  // Control characters in every box of each kind: they would break the lines of the text files
  // and the values the installed programs read back.
  const std::pair<SettingBox, std::string> clientBoxes[] = {
      {SettingBox::InstallFolder, "c:\\Install"},
      {SettingBox::ClientServerAddress, "192.168.1.10"},
      {SettingBox::ClientServerPort, "20080"}};
  // Holds a valid value for every box a server run checks; each value gets a control character
  // inserted below.
  const std::pair<SettingBox, std::string> serverBoxes[] = {
      {SettingBox::InstallFolder, "c:\\Install"},
      {SettingBox::Organisation, "Office"},
      {SettingBox::ServerCardAddress, "192.168.1.10"},
      {SettingBox::FilePort, "30050"},
      {SettingBox::MessagePort, "20080"},
      {SettingBox::AdministratorName, "Wang"},
      {SettingBox::Password, "s3cret-Pa55"}};
  const std::string controlCharacter = "输入的内容含有控制字符，请修改。";
  // Four characters × (3 client + 7 server boxes) adds 40 cases.
  for (const char character : {'\r', '\n', '\t', '\a'}) {
    auto add = [&](InstallationKind kind, SettingBox box, const std::string& valid) {
      // The character goes in after the first three bytes, for example "c:\\Install" → "c:\\" +
      // '\r' + "Install" and "20080" → "200\r80". The value stays valid in every other respect, so
      // the control character is the only fault.
      const std::string value = valid.substr(0, 3) + character + valid.substr(3);
      cases.push_back({kind, box, value, controlCharacter, critical});
    };
    for (const auto& [box, valid] : clientBoxes) add(client, box, valid);
    for (const auto& [box, valid] : serverBoxes) add(server, box, valid);
  }
  // Install folders that the Windows programs under Wine cannot use: a reserved device name as
  // any component, with or without an extension, a component ending in a dot or a space, and a
  // path longer than 259 characters (counted in characters, not bytes).
  auto folderRefused = [](const std::string& path, const std::string& reason) {
    // The reason sits in full-width brackets between the path and the usual ending, which is why
    // the earlier test checks only the two ends of such texts.
    return "不能安装到文件夹 " + path + "（" + reason + "），请选择其他文件夹。";
  };
  // Reserved names are refused with an extension, with several extensions and as a middle
  // component. The message quotes the component as typed, in its own case.
  for (const auto& [path, component] :
       std::vector<std::pair<std::string, std::string>>{{"c:\\CON", "CON"},
                                                        {"c:\\prn.txt", "prn.txt"},
                                                        {"c:\\Aux", "Aux"},
                                                        {"c:\\NUL.log\\Install", "NUL.log"},
                                                        {"c:\\Data\\COM1", "COM1"},
                                                        {"c:\\Data\\com1.dat", "com1.dat"},
                                                        {"c:\\LPT9", "LPT9"},
                                                        {"c:\\lpt9.tar.gz\\x", "lpt9.tar.gz"}}) {
    // Every path is tried for both kinds of run, adding 16 cases.
    for (InstallationKind kind : {client, server}) {
      cases.push_back({kind, SettingBox::InstallFolder, path,
                       folderRefused(path, "“" + component + "”是系统保留的设备名"), critical});
    }
  }
  for (const auto& [path, component] :
       std::vector<std::pair<std::string, std::string>>{{"c:\\Install.", "Install."},
                                                        {"c:\\a.\\Install", "a."},
                                                        {"c:\\a \\Install", "a "},
                                                        {"c:\\a..\\Install", "a.."}}) {
    // Only client runs are tried. A trailing dot or space is refused in the last component and in
    // a middle one alike, and "a.." counts as well.
    cases.push_back({client, SettingBox::InstallFolder, path,
                     folderRefused(path, "“" + component + "”以句点或空格结尾"), critical});
  }
  std::string longChinese = "c:\\";
  // "c:\\" and 257 characters make 260, one over the limit. Each "档" is three bytes in UTF-8, so
  // the second path passes 259 only if the count is taken in characters.
  for (int i = 0; i < 257; ++i) longChinese += "档";
  for (const std::string& path : {"c:\\" + std::string(257, 'a'), longChinese}) {
    cases.push_back({server, SettingBox::InstallFolder, path,
                     folderRefused(path, "路径超过 259 个字符"), critical});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kindCode(c.kind)) + " " + std::to_string(static_cast<int>(c.box)) +
                 " " + c.value);
    // A fresh fixture per case, so focus, messages and files start the same every time.
    RunFixture g;
    g.fillValidSettings();
    g.addClientDatabase();
    g.form.setText(SettingBox::InstallFolder, "c:\\Install");
    // An earlier installation with its setupath.txt and another file. A refused run that went on
    // to empty the folder would show up in the tree comparison.
    writeFile(g.driveC() / "Install" / "setupath.txt", "c:\\Install\r\n");
    writeFile(g.driveC() / "Install" / "keep.txt", "old installation");
    g.window.InstallKind = c.kind;
    g.form.setText(c.box, c.value);
    const Tree before = treeOf(g.temp.path());
    const RunResult result = g.run();
    // Cases that pass only need not be refused. Their run may go on to change files, so the tree
    // is not compared.
    if (c.message.empty()) {
      EXPECT_NE(result, RunResult::Refused) << g.logText();
      continue;
    }
    EXPECT_EQ(result, RunResult::Refused);
    ASSERT_EQ(g.messages.shown().size(), 1u);
    EXPECT_EQ(g.messages.shown()[0].text, c.message);
    EXPECT_EQ(g.messages.shown()[0].caption, "出错");
    EXPECT_EQ(g.messages.shown()[0].buttons, c.buttons);
    // The window's own checks leave the focus where it was; the checks of what the stored files
    // can hold put it into the box at fault.
    const bool focuses = c.buttons == MessageButtons::OkCritical;
    // std::optional(c.box) deduces optional<SettingBox>, so both sides of the comparison have the
    // same type.
    EXPECT_EQ(g.form.focusedBox(), focuses ? std::optional(c.box) : std::nullopt);
    EXPECT_EQ(changes(before, treeOf(g.temp.path())), "");
  }
}

// One server fixture is run four times with faults mended one at a time. The run reports the empty
// password first (the window's own check), then the folder's Ł before the name's Ł, then, with the
// folder mended, the name's Ł. The bad port comes last, once the name is mended.
TEST(SettingsCheckTest, TheWindowsOwnChecksComeFirstAndTheFolderBeforeTheNames) {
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
  // The last refusal was the port one, a stored-file check, so the focus stays in that box.
  EXPECT_EQ(g.form.focusedBox(), SettingBox::FilePort);
  // None of the four refused runs created the install folder.
  EXPECT_FALSE(fs::exists(g.driveC() / "Install"));
}

// With every box of the kind at fault, each run names the first one left in the window's order
// of questions, then the boxes the stored files cannot hold, texts before ports.
TEST(SettingsCheckTest, SeveralFaultsAreNamedOneAtATimeInTheirFixedOrder) {
  struct Step {
    SettingBox box;
    // The mended value may carry a new fault of its own: the Organisation box is given "Ł", which
    // passes the emptiness check but is named later as unstorable.
    const char* mended;  // the text that mends what the run just named
    std::string named;
  };
  const std::string badPort = "端口号必须是 1 到 65535 之间的整数。";
  struct Case {
    InstallationKind kind;
    std::vector<std::pair<SettingBox, std::string>> faults;
    std::vector<Step> steps;
  };
  // Each step's mend moves the run on to the next fault. For example, "127" turns a missing
  // address into a malformed one, and "0" fills the message port box but is later named as a bad
  // port. The window's checks come in the order of questions, then the stored-file texts, then the
  // ports.
  const std::vector<Case> cases = {
      {InstallationKind::Server,
       {{SettingBox::Organisation, ""},
        {SettingBox::ServerCardAddress, ""},
        {SettingBox::FilePort, "x"},
        {SettingBox::MessagePort, ""},
        {SettingBox::AdministratorName, ""},
        {SettingBox::Password, ""}},
       {{SettingBox::Organisation, "Ł", "请输入使用单位名称。"},
        {SettingBox::ServerCardAddress, "127", "请输入服务网卡的IP地址。"},
        {SettingBox::ServerCardAddress, "10.0.0.1", "IP地址输入出错。"},
        {SettingBox::MessagePort, "0", "请输入消息服务端口的端口号。"},
        {SettingBox::AdministratorName, "Ł", "请输入系统管理员的真实姓名。"},
        {SettingBox::Password, "pw", "请输入系统管理员的密码。"},
        {SettingBox::Organisation, "Office", unstorable("Ł")},
        {SettingBox::AdministratorName, "Wang", unstorable("Ł")},
        {SettingBox::FilePort, "30050", badPort},
        {SettingBox::MessagePort, "20080", badPort}}},
      {InstallationKind::Client,
       {{SettingBox::ClientServerAddress, ""}, {SettingBox::ClientServerPort, ""}},
       {{SettingBox::ClientServerAddress, "127", "请输入服务器IP地址。"},
        {SettingBox::ClientServerAddress, "10.0.0.1", "IP地址输入出错。"},
        {SettingBox::ClientServerPort, "x", "请输入服务端口的端口号。"},
        {SettingBox::ClientServerPort, "20080", badPort}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kindCode(c.kind));
    RunFixture g;
    g.fillValidSettings();
    g.window.InstallKind = c.kind;
    // The faults overwrite the valid settings only in the listed boxes.
    for (const auto& [box, text] : c.faults) g.form.setText(box, text);
    std::vector<std::string> expected;
    // Each step runs, records the message that run must show, then applies the mend before the
    // next run.
    for (const Step& step : c.steps) {
      EXPECT_EQ(g.run(), RunResult::Refused);
      expected.push_back(step.named);
      g.form.setText(step.box, step.mended);
    }
    // All messages are compared at once, so a message out of order or an extra refusal fails here.
    EXPECT_EQ(g.messages.texts(), expected);
    // After the last mend every box holds a valid value, so the run must get past the checks.
    EXPECT_NE(g.run(), RunResult::Refused) << g.logText();
  }
}

}  // namespace
