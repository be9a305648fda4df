#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/run_fixture.h"
#include "support/stage_fixture.h"
#include "system/autostart.h"
#include "system/component_registration.h"
#include "system/login_entry.h"
#include "system/registry_store.h"
#include "system/uninstall.h"

namespace norvel {
namespace {

using test::readFile;
using test::StageFixture;
using test::TempFolder;
using test::writeFile;

// The exact header line the store writes for kRunKeyPath. Its casing differs from the Run header
// in kForeignStore, which lets the replace test show that keys match without regard to case.
const std::string kRunKeyLine =
    "[HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentVersion\\run]";

// A store as another program left it: keys and values of kinds this program never writes.
const std::string kForeignStore =
    "REGEDIT4\r\n"
    "; kept as it is\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
    "\"Size\"=dword:00000010\r\n"
    "\"Blob\"=hex:01,02,03,\\\r\n"
    "  04,05\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
    "\"NorvelS\"=\"d:\\\\Srv\\\\NorVelT.exe\"\r\n"
    "\"norvelf\"=\"old\"\r\n";

// Each test gets a fresh folder, and the store points at the default file under it, which does not
// exist yet. Members initialise in declaration order, so file and store see folder's path.
class RegistryStoreTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::filesystem::path file = RegistryStore::defaultFile(folder.path());
  RegistryStore store{file};
};

TEST_F(RegistryStoreTest, SetOnMissingStoreWritesRegedit4InGbkWithCrLf) {
  // With no file present, the first write creates the header, a blank line, the key and then the
  // value, every line ending in CR LF.
  store.createKey(kRunKeyPath);
  // 23 is the GBK length of the data: 3 bytes for c:\, 8 for the four Chinese characters, 1 for
  // the backslash and 11 for NorVelT.exe.
  store.setValue(kRunKeyPath, "NorvelF", "c:\\文件传输\\NorVelT.exe", 23);

  EXPECT_EQ(readFile(file),
            "REGEDIT4\r\n\r\n" + kRunKeyLine +
                "\r\n\"NorvelF\"=\"c:\\\\\xCE\xC4\xBC\xFE\xB4\xAB\xCA\xE4\\\\NorVelT.exe\"\r\n");
  // The value reads back as UTF-8, and the name matches even in different case.
  EXPECT_EQ(store.value(kRunKeyPath, "NORVELF"), "c:\\文件传输\\NorVelT.exe");
}

TEST_F(RegistryStoreTest, ReplaceAndDeleteCompareWithoutCaseAndKeepEverythingElse) {
  writeFile(file, kForeignStore);

  // The existing "norvelf" line is matched without regard to case and rewritten in place with its
  // stored spelling. Comments, other keys and other value kinds stay byte for byte; 25 is the full
  // length of the ASCII data.
  store.setValue(kRunKeyPath, "NorvelF", "c:\\NorvelFile\\NorVelT.exe", 25);
  std::string expected = kForeignStore;
  // 15 is the length of the old "norvelf"="old" text being replaced.
  expected.replace(expected.find("\"norvelf\"=\"old\""), 15,
                   "\"norvelf\"=\"c:\\\\NorvelFile\\\\NorVelT.exe\"");
  EXPECT_EQ(readFile(file), expected);

  store.deleteValue(kRunKeyPath, "NORVELF");
  // Erasing from "norvelf" to the end removes that line with its CR LF, which are the last bytes
  // of the store.
  expected.erase(expected.find("\"norvelf\""));
  EXPECT_EQ(readFile(file), expected);
  EXPECT_EQ(store.value(kRunKeyPath, "NorvelF"), std::nullopt);
  EXPECT_EQ(store.value(kRunKeyPath, "NorvelS"), "d:\\Srv\\NorVelT.exe");
  // A value of another kind reads back as the raw text after the equals sign.
  EXPECT_EQ(store.value("Software\\Other", "Size"), "dword:00000010");
}

TEST_F(RegistryStoreTest, NewKeyIsAddedAfterABlankLine) {
  writeFile(file, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=\"1\"\r\n");
  store.createKey(kRunKeyPath);
  // One blank line separates the new key from the previous key's last value.
  EXPECT_EQ(readFile(file), "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=\"1\"\r\n\r\n" +
                                kRunKeyLine + "\r\n");
}

TEST_F(RegistryStoreTest, QuotationMarksAndBackslashesRoundTrip) {
  // Quotation marks and backslashes are escaped with a backslash in the file and unescaped on
  // reading; the name also matches without regard to case.
  const std::string data = "say \"hi\" \\ there\\";
  store.setValue(kRunKeyPath, "A \"name\"", data, data.size());
  EXPECT_EQ(store.value(kRunKeyPath, "a \"NAME\""), data);
  EXPECT_NE(readFile(file).find("\"A \\\"name\\\"\"=\"say \\\"hi\\\" \\\\ there\\\\\"\r\n"),
            std::string::npos);
}

TEST_F(RegistryStoreTest, StoresExactlyTheByteCountOfTheGbkData) {
  // The count cuts the data: the first 13 bytes of the path are c:\NorvelFile. For c:\文件, 7 is the
  // 3 ASCII bytes plus two 2-byte GBK characters, so the whole value is kept.
  store.setValue(kRunKeyPath, "Short", "c:\\NorvelFile\\NorVelT.exe", 13);
  EXPECT_EQ(store.value(kRunKeyPath, "Short"), "c:\\NorvelFile");
  store.setValue(kRunKeyPath, "Chinese", "c:\\文件", 7);
  EXPECT_EQ(store.value(kRunKeyPath, "Chinese"), "c:\\文件");
}

TEST_F(RegistryStoreTest, RefusesByteCountsThatAreNotWholeCharactersAndChangesNothing) {
  // The accepted write here is the baseline. Each refused call must leave the file exactly as it
  // was after that write.
  store.setValue(kRunKeyPath, "Keep", "x", 1);
  const std::string before = readFile(file);
  EXPECT_THROW(store.setValue(kRunKeyPath, "Cut", "c:\\文件", 6), Failure);  // half of 件
  // 4 is more than the 3 bytes that "abc" has.
  EXPECT_THROW(store.setValue(kRunKeyPath, "Long", "abc", 4), Failure);
  // The count fits here, so the refusal comes from the line break, which a one-line value cannot
  // hold.
  EXPECT_THROW(store.setValue(kRunKeyPath, "Lines", "a\r\nb", 4), Failure);
  EXPECT_EQ(readFile(file), before);
}

TEST_F(RegistryStoreTest, GarbageStoreFailsClearlyAndIsLeftAsItIs) {
  // Each of these must be refused. Every kind of write must then fail with the file's path in the
  // reason and leave the bytes untouched.
  const std::vector<std::string> garbage = {
      "hello\r\n",                            // not the header
      "REGEDIT4\r\n\"Loose\"=\"value\"\r\n",  // value outside a key
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\nwhat\r\n",
      std::string("\xFF\xFF\x00\x81", 4),  // not text
  };
  for (const std::string& bytes : garbage) {
    SCOPED_TRACE(bytes);
    writeFile(file, bytes);
    try {
      store.setValue(kRunKeyPath, "NorvelF", "x", 1);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(file.string()), std::string::npos);
    }
    EXPECT_THROW(store.createKey(kRunKeyPath), Failure);
    EXPECT_THROW(store.deleteValue(kRunKeyPath, "NorvelF"), Failure);
    EXPECT_EQ(readFile(file), bytes);
  }
  // The folder is listed after all four cases, so any temporary file left by a failed write would
  // show up here.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"norvel-registry.reg"});  // no temporary file stays
}

TEST(DesktopExec, QuotesArgumentsAsDesktopEntriesRequire) {
  struct Case {
    std::string argument;
    std::string exec;
  };
  // A plain path stays bare, and a space or special character forces double quotes. Inside quotes,
  // a quotation mark, backtick or dollar sign gets two backslashes before it and a backslash
  // becomes four. % becomes %%, and an empty argument becomes a pair of quotes.
  const std::vector<Case> cases = {
      {"/opt/norvel/NorVelT.exe", "/opt/norvel/NorVelT.exe"},
      {"/opt/my folder/a", "\"/opt/my folder/a\""},
      {"a\"b`c$d", "\"a\\\\\"b\\\\`c\\\\$d\""},
      {"a\\b", "\"a\\\\\\\\b\""},
      {"100%", "100%%"},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(desktopExecValue({c.argument}), c.exec) << c.argument;
}

TEST(DesktopExec, WindowsProgramsRunThroughWineInThePrefix) {
  // The .EXE file in the prefix runs as env, the assignments, the wine program and the path.
  // /usr/bin/norvel below runs on its own, with neither env nor wine.
  EXPECT_EQ(loginCommand({"WINEPREFIX=/p x", "LANG=zh_CN.UTF-8"}, "/usr/bin/wine",
                         "/p x/drive_c/N/NorVelT.EXE"),
            (std::vector<std::string>{"env", "WINEPREFIX=/p x", "LANG=zh_CN.UTF-8", "/usr/bin/wine",
                                      "/p x/drive_c/N/NorVelT.EXE"}));
  EXPECT_EQ(loginCommand({"WINEPREFIX=/p"}, "wine", "/usr/bin/norvel"),
            std::vector<std::string>{"/usr/bin/norvel"});
}

// Autostart tests share a store on the prefix's default registry file. entry() gives the login
// entry path for a name in this prefix, and nativeDriveC the resolved native path of drive c:,
// which the entries contain.
class AutostartTest : public ::testing::Test {
 protected:
  StageFixture t;
  RegistryStore store{RegistryStore::defaultFile(t.prefix)};

  std::filesystem::path entry(const std::string& name) {
    return loginEntryFile(t.autostartDir, name, t.prefix);
  }
  std::string nativeDriveC() { return std::filesystem::canonical(t.driveC()).string(); }
};

TEST_F(AutostartTest, KindAndItsOwnBoxDecideWhichValueIsSet) {
  struct Case {
    InstallationKind kind;
    CheckState serverStartAtLogin, clientStartAtLogin;
    const char* valueSet;  // nullptr: none
  };
  // Only the box belonging to the kind counts. A client sets its value only when its own box is
  // Checked, whatever the server box says, and Greyed counts as not checked; the same holds for a
  // server.
  const std::vector<Case> cases = {
      {InstallationKind::Client, CheckState::Cleared, CheckState::Checked, kClientAutostartValue},
      {InstallationKind::Client, CheckState::Checked, CheckState::Cleared, nullptr},
      {InstallationKind::Client, CheckState::Checked, CheckState::Greyed, nullptr},
      {InstallationKind::Server, CheckState::Checked, CheckState::Cleared, kServerAutostartValue},
      {InstallationKind::Server, CheckState::Cleared, CheckState::Checked, nullptr},
      {InstallationKind::Server, CheckState::Greyed, CheckState::Checked, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kindCode(c.kind)) +
                 std::to_string(static_cast<int>(c.serverStartAtLogin)) +
                 std::to_string(static_cast<int>(c.clientStartAtLogin)));
    // Each case gets a fresh fixture, so values and entries from one case cannot appear in the
    // next.
    StageFixture run;
    RegistryStore runStore(RegistryStore::defaultFile(run.prefix));
    run.settings.kind = c.kind;
    run.settings.setCheckState(CheckBox::ServerStartAtLogin, c.serverStartAtLogin);
    run.settings.setCheckState(CheckBox::ClientStartAtLogin, c.clientStartAtLogin);
    registerAutostart(run.run);
    // Both names are checked in the store and as login entries: the expected one has both a value
    // and an entry, and the other has neither.
    for (const char* name : {kClientAutostartValue, kServerAutostartValue}) {
      const bool wanted = c.valueSet && std::string(name) == c.valueSet;
      EXPECT_EQ(runStore.value(kRunKeyPath, name).has_value(), wanted) << name;
      EXPECT_EQ(std::filesystem::exists(loginEntryFile(run.autostartDir, name, run.prefix)), wanted)
          << name;
    }
    EXPECT_TRUE(run.run.steps.failures().empty());
  }
}

TEST_F(AutostartTest, ClientValueAndLoginEntryForTheDefaultFolder) {
  // A value for the other name written beforehand must survive, because a client run writes only
  // its own value.
  store.setValue(kRunKeyPath, kServerAutostartValue, "earlier", 7);
  registerAutostart(t.run);

  EXPECT_EQ(store.value(kRunKeyPath, "NorvelF"), "c:\\NorvelFile\\NorVelT.exe");
  EXPECT_EQ(store.value(kRunKeyPath, "NorvelS"), "earlier");
  EXPECT_EQ(
      readFile(entry("NorvelF")),
      "[Desktop Entry]\nType=Application\nName=NorvelF\nExec=env WINEPREFIX=" + t.prefix.string() +
          " LANG=zh_CN.UTF-8 " + wineStandIn().string() + " " + nativeDriveC() +
          "/NorvelFile/NorVelT.exe\nPath=" + nativeDriveC() + "/NorvelFile\n");
  // Wine's registry gets the value too, in the 32-bit view.
  EXPECT_NE(readFile(t.prefix / "wine-stand-in.log")
                .find("wine reg add HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run /v "
                      "NorvelF /t REG_SZ /d c:\\NorvelFile\\NorVelT.exe /f /reg:32 |"),
            std::string::npos);
}

TEST_F(AutostartTest, AFailedWineRegistryWriteIsAFailedStepAndTheEntryIsStillWritten) {
  setenv("WINE_STAND_IN_RULES", "*reg add*=5", 1);
  registerAutostart(t.run);
  unsetenv("WINE_STAND_IN_RULES");
  ASSERT_EQ(t.run.steps.failures().size(), 1u);
  EXPECT_EQ(t.run.steps.failures()[0].action, "写入 Wine 注册表 NorvelF");
  EXPECT_EQ(t.run.steps.failures()[0].reason, "reg add: exit status 5");
  // The failed Wine step does not stop the stage: the store value and the login entry are still
  // written.
  EXPECT_EQ(store.value(kRunKeyPath, "NorvelF"), "c:\\NorvelFile\\NorVelT.exe");
  EXPECT_TRUE(std::filesystem::exists(entry("NorvelF")));
}

TEST_F(AutostartTest, ValueComesFromTheBoxWithItsTrailingBackslashAndGbkByteCount) {
  // The value is built from the box text with its spaces trimmed but its trailing backslash kept,
  // which doubles the backslash before NorVelT.exe. InstallPath, which lacks that backslash, is
  // not what is used.
  t.settings.setText(SettingBox::InstallFolder, "  c:\\NorvelFile\\ ");
  t.run.InstallPath = "c:\\NorvelFile";
  registerAutostart(t.run);
  EXPECT_EQ(store.value(kRunKeyPath, "NorvelF"), "c:\\NorvelFile\\\\NorVelT.exe");

  t.settings.setText(SettingBox::InstallFolder, "c:\\文件 传输");
  registerAutostart(t.run);
  // All 24 GBK bytes are stored; a count taken from the UTF-8 form (28) would be refused.
  EXPECT_EQ(store.value(kRunKeyPath, "NorvelF"), "c:\\文件 传输\\NorVelT.exe");
  // The path contains a space, so the entry quotes it; Path points to the same folder under the
  // native drive c:.
  EXPECT_NE(readFile(entry("NorvelF"))
                .find("wine \"" + nativeDriveC() +
                      "/文件 传输/NorVelT.exe\"\nPath=" + nativeDriveC() + "/文件 传输\n"),
            std::string::npos);
  EXPECT_TRUE(t.run.steps.failures().empty());
}

TEST_F(AutostartTest, UnwritableStoreOrEntryIsAFailedStep) {
  // As root no permission bit stops a write; a regular file where a folder must be does.
  writeFile(t.autostartDir, "not a folder");
  // Only the login entry fails, which counts as one failed step; the store value is still set
  // before it.
  registerAutostart(t.run);
  ASSERT_EQ(t.run.steps.failures().size(), 1u);
  EXPECT_EQ(t.run.steps.failures()[0].stage, "自启动");
  EXPECT_EQ(store.value(kRunKeyPath, "NorvelF"), "c:\\NorvelFile\\NorVelT.exe");

  StageFixture broken;
  // A store that is not REGEDIT4 fails the stage at the store write, and the reason quotes that
  // fact. The file is left as it was.
  writeFile(RegistryStore::defaultFile(broken.prefix), "garbage");
  registerAutostart(broken.run);
  ASSERT_EQ(broken.run.steps.failures().size(), 1u);  // the entry is not written without it
  EXPECT_NE(broken.run.steps.failures()[0].reason.find("不是 REGEDIT4 文件"), std::string::npos);
  EXPECT_EQ(readFile(RegistryStore::defaultFile(broken.prefix)), "garbage");
  EXPECT_FALSE(
      std::filesystem::exists(loginEntryFile(broken.autostartDir, "NorvelF", broken.prefix)));
}

class UninstallTest : public AutostartTest {
 protected:
  // The places this uninstall works on: the fixture's prefix and autostart folder; the third
  // member stays empty.
  AutostartPlaces places{t.prefix, t.autostartDir, {}};
  // With no queued answer, the confirmation goes ahead, as the Yes test below shows.
  bool uninstall() { return uninstallClient(t.messages, places, t.wine(), t.events, t.log); }
};

TEST_F(UninstallTest, YesRemovesTheClientValueAndItsEntryOnly) {
  t.settings.kind = InstallationKind::Server;
  // Both kinds are registered into one prefix so that the uninstall can be seen to remove only the
  // client's value and entry.
  registerAutostart(t.run);
  t.settings.kind = InstallationKind::Client;
  registerAutostart(t.run);
  ASSERT_TRUE(std::filesystem::exists(entry("NorvelF")));

  EXPECT_TRUE(uninstall());
  EXPECT_EQ(store.value(kRunKeyPath, "NorvelF"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(entry("NorvelF")));
  EXPECT_EQ(store.value(kRunKeyPath, "NorvelS"), "c:\\NorvelFile\\NorVelT.exe");
  EXPECT_TRUE(std::filesystem::exists(entry("NorvelS")));
  // Exactly two messages are shown: the Yes/No question before anything changes, and the OK notice
  // afterwards.
  ASSERT_EQ(t.messages.shown().size(), 2u);
  EXPECT_EQ(t.messages.shown()[0].text, "确要卸载文件传输系统客户软件吗？");
  EXPECT_EQ(t.messages.shown()[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(t.messages.shown()[0].caption, "提示");
  EXPECT_EQ(t.messages.shown()[1].text, "卸载成功，请重新启动电脑。");
  EXPECT_EQ(t.messages.shown()[1].buttons, MessageButtons::OkOnly);
  EXPECT_EQ(t.messages.shown()[1].caption, "提示");
}

// Each prefix of one user has an entry of its own; the uninstall of one leaves the other's, and
// an entry of the name earlier versions gave every prefix goes only with its own prefix.
TEST_F(UninstallTest, TwoPrefixesKeepTheirOwnEntries) {
  StageFixture second;
  // Both fixtures share one autostart folder, so their entries sit side by side and differ only by
  // the prefix tag in the file name.
  second.run.services.autostartDir = t.autostartDir;
  registerAutostart(t.run);
  registerAutostart(second.run);
  const auto firstEntry = entry("NorvelF");
  const auto secondEntry = loginEntryFile(t.autostartDir, "NorvelF", second.prefix);
  ASSERT_NE(firstEntry, secondEntry);
  ASSERT_TRUE(std::filesystem::exists(firstEntry));
  ASSERT_TRUE(std::filesystem::exists(secondEntry));
  EXPECT_NE(readFile(secondEntry).find("WINEPREFIX=" + second.prefix.string() + " "),
            std::string::npos);

  const auto earlier = earlierLoginEntryFile(t.autostartDir, "NorvelF");
  EXPECT_EQ(earlier, t.autostartDir / "norvel-NorvelF.desktop");
  // An entry an earlier version wrote for the second prefix stays with it.
  writeFile(earlier, readFile(secondEntry));
  EXPECT_TRUE(uninstall());
  EXPECT_FALSE(std::filesystem::exists(firstEntry));
  EXPECT_TRUE(std::filesystem::exists(secondEntry));
  EXPECT_TRUE(std::filesystem::exists(earlier));

  // The second prefix's uninstall takes its entry and the earlier one; so does a new
  // installation into it, which would otherwise start the program twice.
  AutostartPlaces secondPlaces{second.prefix, t.autostartDir, {}};
  EXPECT_TRUE(
      uninstallClient(second.messages, secondPlaces, second.wine(), second.events, second.log));
  EXPECT_FALSE(std::filesystem::exists(secondEntry));
  EXPECT_FALSE(std::filesystem::exists(earlier));
  // An entry in the earlier form that names the first prefix goes when that prefix registers
  // again.
  writeFile(earlier, "[Desktop Entry]\nExec=env WINEPREFIX=" + t.prefix.string() + " wine x.exe\n");
  registerAutostart(t.run);
  EXPECT_FALSE(std::filesystem::exists(earlier));
  EXPECT_TRUE(std::filesystem::exists(firstEntry));
}

TEST(LoginEntryName, ThePrefixTagTellsPrefixesApart) {
  // The tag is 8 characters long and depends on the lexically normalised path: a trailing slash, .
  // and .. do not change it, but a different name does.
  EXPECT_EQ(prefixTag("/home/u/.wine").size(), 8u);
  EXPECT_EQ(prefixTag("/home/u/.wine"), prefixTag("/home/u/.wine/"));
  EXPECT_EQ(prefixTag("/home/u/.wine"), prefixTag("/home/u/./x/../.wine"));
  EXPECT_NE(prefixTag("/home/u/.wine"), prefixTag("/home/u/.wine2"));
  EXPECT_EQ(loginEntryFile("/a", "NorvelF", "/home/u/.wine"),
            std::filesystem::path("/a/norvel-NorvelF-" + prefixTag("/home/u/.wine") + ".desktop"));
}

TEST_F(UninstallTest, NoTouchesNothing) {
  registerAutostart(t.run);
  const std::string before = readFile(store.file());
  // Answering No ends the uninstall: one message is shown, and the store and entry stay as they
  // were.
  t.messages.queueAnswers({MessageAnswer::No});
  EXPECT_FALSE(uninstall());
  EXPECT_EQ(t.messages.shown().size(), 1u);
  EXPECT_EQ(readFile(store.file()), before);
  EXPECT_TRUE(std::filesystem::exists(entry("NorvelF")));
}

TEST_F(UninstallTest, MissingValueIsStillASuccess) {
  // Nothing was registered beforehand, and the uninstall still reports success.
  EXPECT_TRUE(uninstall());
  EXPECT_EQ(t.messages.texts().back(), "卸载成功，请重新启动电脑。");
}

TEST_F(UninstallTest, UnwritableStoreShowsTheFailureWithItsReason) {
  TempFolder brokenPrefix;
  const std::filesystem::path file = RegistryStore::defaultFile(brokenPrefix.path());
  std::filesystem::create_directories(file / "sub");  // a folder stands where the store should be
  places.prefix = brokenPrefix.path();
  EXPECT_FALSE(uninstall());
  ASSERT_EQ(t.messages.shown().size(), 2u);
  // The failure message begins with its fixed text, names the store file, and appears as a
  // critical OK box captioned as an error.
  EXPECT_EQ(t.messages.shown()[1].text.rfind("卸载失败：", 0), 0u);
  EXPECT_NE(t.messages.shown()[1].text.find(file.string()), std::string::npos);
  EXPECT_EQ(t.messages.shown()[1].buttons, MessageButtons::OkCritical);
  EXPECT_EQ(t.messages.shown()[1].caption, "出错");
}

TEST_F(UninstallTest, APrefixThatIsNotThereIsRefusedAndNoneIsLaidOut) {
  TempFolder elsewhere;
  const std::filesystem::path notAFolder = elsewhere.path() / "file";
  writeFile(notAFolder, "x");
  // A missing path and a regular file are each refused with one critical message naming the
  // prefix, before any question is asked.
  for (const auto& prefix : {elsewhere.path() / "no" / "such", notAFolder}) {
    SCOPED_TRACE(prefix);
    t.messages.clear();
    places.prefix = prefix;
    EXPECT_FALSE(uninstall());
    ASSERT_EQ(t.messages.shown().size(), 1u);
    EXPECT_EQ(t.messages.shown()[0].text, "驱动器目录 " + prefix.string() + " 不存在。");
    EXPECT_EQ(t.messages.shown()[0].buttons, MessageButtons::OkCritical);
    EXPECT_EQ(t.messages.shown()[0].caption, "出错");
  }
  // Only the file made above remains, so neither prefix was created by the refused uninstalls.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(UninstallTest, APrefixWithoutARegistryStoreGetsNone) {
  TempFolder emptyPrefix;
  places.prefix = emptyPrefix.path();
  // A prefix with no store counts as a success, and no store file is created in it.
  EXPECT_TRUE(uninstall());
  EXPECT_EQ(t.messages.texts().back(), "卸载成功，请重新启动电脑。");
  EXPECT_TRUE(std::filesystem::is_empty(emptyPrefix.path()));
}

TEST(ComponentRegistration, SixUnquotedCommandsInOrderHiddenForBothKinds) {
  for (InstallationKind kind : {InstallationKind::Client, InstallationKind::Server}) {
    StageFixture t;
    t.settings.kind = kind;
    // An install path containing a space still gives unquoted command lines: one regsvr32 /s per
    // control in a fixed order, each started hidden.
    t.run.InstallPath = "c:\\Program Files\\Norvel";
    registerComponents(t.run);
    EXPECT_EQ(t.commands.commandLines(), (std::vector<std::string>{
                                             "regsvr32 /s c:\\Program Files\\Norvel\\MSDATGRD.OCX",
                                             "regsvr32 /s c:\\Program Files\\Norvel\\COMCTL32.OCX",
                                             "regsvr32 /s c:\\Program Files\\Norvel\\COMDLG32.OCX",
                                             "regsvr32 /s c:\\Program Files\\Norvel\\MCI32.OCX",
                                             "regsvr32 /s c:\\Program Files\\Norvel\\MSCOMCTL.OCX",
                                             "regsvr32 /s c:\\Program Files\\Norvel\\MSWINSCK.OCX",
                                         }));
    for (const auto& started : t.commands.started())
      EXPECT_EQ(started.windowStyle, WindowStyle::Hidden);
  }
}

TEST(WholeRun, ServerRunEndsWithItsFilesValueEntryAndRegistrations) {
  test::RunFixture f;
  f.fillValidSettings();
  f.chooseServer();
  // The trailing backslash in the box is kept in the Run value below.
  f.form.setText(SettingBox::InstallFolder, "c:\\NorvelFile\\");
  std::filesystem::create_directories(f.serverPackage() / "SerFile");
  // The package folder is given as a Windows path on drive z:, with its slashes turned into
  // backslashes.
  std::string programFolder = "z:" + f.package.string();
  std::replace(programFolder.begin(), programFolder.end(), '/', '\\');
  f.services().programFolder = programFolder;

  f.run();

  const std::filesystem::path folder = f.driveC() / "NorvelFile";
  // setupath.txt records the install folder without its trailing backslash, followed by CR LF.
  EXPECT_EQ(readFile(folder / "setupath.txt"), "c:\\NorvelFile\r\n");
  EXPECT_EQ(readFile(folder / "SerFile" / "UserInfo.txt"),
            "Wang\xA1\xEEOffice\xA1\xEE\xB9\xDC\xC0\xED\xD4\xB1\xA1\xEE"
            "F\xA1\xEE--\xA1\xEEN\xA1\xEEY\xA1\xEE"
            "2\xA1\xEE"
            "ABCDE\xA1\xEE"
            "ABCDE\xA1\xEEY\xA1\xEEY\xA1\xEE\r\nOffice\r\n");
  RegistryStore store(RegistryStore::defaultFile(f.prefix));
  // The server value carries the doubled backslash from the box text.
  EXPECT_EQ(store.value(kRunKeyPath, "NorvelS"), "c:\\NorvelFile\\\\NorVelT.exe");
  EXPECT_TRUE(std::filesystem::exists(
      loginEntryFile(f.environment.surroundings().autostartDir, "NorvelS", f.prefix)));
  const std::string log = f.logText();
  EXPECT_NE(log.find("command: regsvr32 /s c:\\NorvelFile\\MSWINSCK.OCX"), std::string::npos);
  EXPECT_NE(log.find("regsvr32 /s " + (f.driveC() / "NorvelFile" / "MSWINSCK.OCX").string() + "\n"),
            std::string::npos);
  EXPECT_NE(log.find("command ended: exit status 0"), std::string::npos);
  EXPECT_EQ(log.find("s3cret-Pa55"), std::string::npos);
}

}  // namespace
}  // namespace norvel
