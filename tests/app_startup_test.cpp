/*
 * Tests the setup window's start-up on real folders under a temporary directory. SetupPackage lays
 * out a drive prefix, a working folder that holds SF.txt and a program folder with package
 * folders, then runs runStartup against a recording message box and a form that logs the order in
 * which its boxes are filled. The tests check which kind options and buttons are enabled, how the
 * defaults file fills the boxes, the message for each unusable defaults file or lock, the split
 * between readStartup and fillFromStartup, and how the option click handlers switch kinds.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/model/window_handlers.h"
#include "install/startup.h"
#include "platform/drive_map.h"
#include "platform/file_system.h"
#include "run/message_box.h"
#include "support/recording_services.h"
#include "support/temp_folder.h"
#include "system/login_entry.h"

namespace norvel {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::writeFile;

// Four CRLF lines, read in order as organisation, address, file port and message port.
constexpr const char kOfficeDefaults[] = "Office\r\n192.168.1.10\r\n30050\r\n20080\r\n";

// A window that remembers the order in which its boxes were filled.
class FillOrderForm : public MemoryForm {
 public:
  using MemoryForm::MemoryForm;
  // Records each box before delegating, so a test can compare the fill order with an exact list.
  void setText(SettingBox box, const std::string& text) override {
    filled.push_back(box);
    MemoryForm::setText(box, text);
  }
  std::vector<SettingBox> filled;
};

// A setup package on real folders: the working folder with SF.txt and the program folder with
// its package folders, inside a temporary drive prefix.
class SetupPackage {
 public:
  // drives is built on a folder inside temp and files on drives, so these members depend on their
  // declaration order below.
  SetupPackage() : drives(temp.path() / "prefix"), files(drives) { drives.ensureLayout(); }

  // Which package folders exist decides which kind options start-up enables.
  void givePackages(bool server, bool client) {
    std::filesystem::create_directories(programFolder());
    if (server) std::filesystem::create_directories(programFolder() / kServerPackageFolder);
    if (client) std::filesystem::create_directories(programFolder() / kClientPackageFolder);
  }
  void giveDefaults(const std::string& bytes) { writeFile(defaultsFile(), bytes); }

  // A lockRefusal of nullopt means the lock was had. The working folder is created first because
  // start-up reads SF.txt there.
  bool startUp(std::optional<std::string> lockRefusal = std::nullopt) {
    std::filesystem::create_directories(workingFolder());
    StartupServices services{messages, files, lockRefusal, workingFolder(),
                             programFolder().string()};
    return runStartup(form, window, services);
  }

  std::filesystem::path workingFolder() const { return temp.path() / "work"; }
  std::filesystem::path programFolder() const { return temp.path() / "setup"; }
  std::filesystem::path defaultsFile() const { return workingFolder() / "SF.txt"; }

  // The window value, the visible settings group and the selected option must all agree on the
  // kind.
  void expectKind(InstallationKind kind) {
    const bool server = kind == InstallationKind::Server;
    EXPECT_EQ(window.InstallKind, kind);
    EXPECT_EQ(form.isVisible(Group::ServerSettings), server);
    EXPECT_EQ(form.isVisible(Group::ClientSettings), !server);
    EXPECT_TRUE(form.isSelected(server ? OptionButton::ServerKind : OptionButton::ClientKind));
  }

  // temp is declared first so it exists before drives is built from it; form takes messages, which
  // is declared just above it.
  TempFolder temp;
  DriveMap drives;
  LinuxFileSystem files;
  RecordingMessageBox messages;
  FillOrderForm form{messages};
  WindowValues window;
};

// Each TEST_F gets a fresh SetupPackage, and so its own temporary folders.
class StartupTest : public ::testing::Test, public SetupPackage {};

TEST(Startup, OffersTheKindsWhosePackageFoldersExist) {
  struct Case {
    const char* name;
    bool server, client;
    bool option1Enabled, option2Enabled, command1Enabled;
    InstallationKind kind;
  };
  // With both packages, or with none, the kind is Client; it is Server only when the server
  // package alone exists. Start is enabled when any package exists, while Close and Uninstall are
  // enabled in every case.
  const Case cases[] = {
      {"both packages", true, true, true, true, true, InstallationKind::Client},
      {"only the server package", true, false, true, false, true, InstallationKind::Server},
      {"only the client package", false, true, false, true, true, InstallationKind::Client},
      {"no package", false, false, false, false, false, InstallationKind::Client},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupPackage test;
    test.givePackages(c.server, c.client);
    test.giveDefaults(kOfficeDefaults);
    // A window left in the other state shows that start-up sets the state itself.
    test.window.InstallKind = InstallationKind::Server;
    test.form.setVisible(Group::ServerSettings, true);
    test.form.setVisible(Group::ClientSettings, false);

    ASSERT_TRUE(test.startUp());
    EXPECT_TRUE(test.messages.shown().empty());
    EXPECT_EQ(test.form.isEnabled(OptionButton::ServerKind), c.option1Enabled);
    EXPECT_EQ(test.form.isEnabled(OptionButton::ClientKind), c.option2Enabled);
    EXPECT_EQ(test.form.isEnabled(Button::Start), c.command1Enabled);
    EXPECT_TRUE(test.form.isEnabled(Button::Close));
    EXPECT_TRUE(test.form.isEnabled(Button::Uninstall));
    test.expectKind(c.kind);
  }
}

TEST(Startup, FillsTheBoxesFromTheDefaultsFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string organisation, address, filePort, messagePort;
  };
  // The address fills both address boxes and the fourth line fills both message-port boxes. Lines
  // past the fourth are ignored, and an empty line empties the boxes it fills. The byte strings
  // must decode, as code page 936 or as UTF-8 with or without a byte-order mark, to the text each
  // case expects.
  const Case cases[] = {
      {"four lines", kOfficeDefaults, "Office", "192.168.1.10", "30050", "20080"},
      {"a fifth line is ignored", "Office\r\n192.168.1.10\r\n30050\r\n20080\r\nextra\r\n", "Office",
       "192.168.1.10", "30050", "20080"},
      {"line feeds alone", "Office\n10.0.0.1\n1\n2\n", "Office", "10.0.0.1", "1", "2"},
      {"no line end after the fourth line", "A\r\nB\r\nC\r\nD", "A", "B", "C", "D"},
      {"spaces stay, an empty line empties its boxes", " \xB1\xB1\xBE\xA9 \r\n\r\n30050 \r\n\r\n",
       " 北京 ", "", "30050 ", ""},
      {"code page 936", "\xB1\xB1\xBE\xA9\xB0\xEC\xB9\xAB\xCA\xD2\r\n1.2.3.4\r\n5\r\n6\r\n",
       "北京办公室", "1.2.3.4", "5", "6"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF北京办公室\r\n1.2.3.4\r\n5\r\n6\r\n",
       "北京办公室", "1.2.3.4", "5", "6"},
      {"UTF-8 as Linux editors save it", "示范单位\n1.2.3.4\n5\n6\n", "示范单位", "1.2.3.4", "5",
       "6"},
      {"code page 936 that is not UTF-8", "\xCA\xBE\xB7\xB6\xB5\xA5\xCE\xBB\n1\n2\n3\n", "示范单位",
       "1", "2", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupPackage test;
    test.givePackages(true, true);
    test.giveDefaults(c.bytes);

    ASSERT_TRUE(test.startUp());
    EXPECT_TRUE(test.messages.shown().empty());
    EXPECT_EQ(test.form.text(SettingBox::Organisation), c.organisation);
    EXPECT_EQ(test.form.text(SettingBox::ServerCardAddress), c.address);
    EXPECT_EQ(test.form.text(SettingBox::ClientServerAddress), c.address);
    EXPECT_EQ(test.form.text(SettingBox::FilePort), c.filePort);
    EXPECT_EQ(test.form.text(SettingBox::ClientServerPort), c.messagePort);
    EXPECT_EQ(test.form.text(SettingBox::MessagePort), c.messagePort);
    // The install folder box holds this value, yet it is not among the boxes start-up fills
    // through setText.
    EXPECT_EQ(test.form.text(SettingBox::InstallFolder), "c:\\NorvelFile");
    // The boxes must be filled exactly once each, in this order.
    EXPECT_EQ(test.form.filled,
              (std::vector<SettingBox>{SettingBox::Organisation, SettingBox::ServerCardAddress,
                                       SettingBox::ClientServerAddress, SettingBox::FilePort,
                                       SettingBox::ClientServerPort, SettingBox::MessagePort}));
  }
}

TEST(Startup, AnUnusableDefaultsFileEndsTheProgramWithAMessage) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no SF.txt at all
    std::string reason;                // what the message ends with
  };
  // An empty file counts as fewer than four lines, and bytes that are not text produce a message
  // that names the line they are on.
  const Case cases[] = {
      {"missing", std::nullopt, "文件不存在。"},
      {"three lines", "Office\r\n192.168.1.10\r\n30050\r\n", "文件少于四行。"},
      {"empty", "", "文件少于四行。"},
      {"bytes that are not text", "Office\r\n\xFF\xFF\r\n30050\r\n20080\r\n", "第 2 行"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupPackage test;
    test.givePackages(true, true);
    if (c.bytes) test.giveDefaults(*c.bytes);

    EXPECT_FALSE(test.startUp());
    ASSERT_EQ(test.messages.shown().size(), 1u);
    const ShownMessage& message = test.messages.shown()[0];
    // Every such message starts with the same words and the defaults file's full path, followed by
    // the reason.
    const std::string expectedStart = "无法读取默认设置文件 " + test.defaultsFile().string() + "：";
    EXPECT_EQ(message.text.substr(0, expectedStart.size()), expectedStart) << message.text;
    EXPECT_NE(message.text.find(c.reason), std::string::npos) << message.text;
    EXPECT_EQ(message.buttons, MessageButtons::OkCritical);
    EXPECT_EQ(message.caption, "出错");
    // The file port box still holds this value even when the file is missing, so a failed read
    // does not empty the boxes.
    EXPECT_EQ(test.form.text(SettingBox::FilePort), "30050");
  }
}

TEST(Startup, ADefaultsFileThatIsNoOrdinaryFileEndsTheProgramAtOnce) {
  // A start-up that waited on the pipe would be ended by the alarm, failing the test.
  ::alarm(20);
  // Opening the pipe for reading would wait for a writer, and reading the linked device would
  // never reach its end. Start-up must turn down each of these as not an ordinary file, without
  // reading it.
  const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>>
      cases = {
          {"a folder", [](const auto& file) { std::filesystem::create_directories(file); }},
          {"a pipe without a writer", [](const auto& file) { ::mkfifo(file.c_str(), 0600); }},
          {"a link to a device",
           [](const auto& file) { std::filesystem::create_symlink("/dev/zero", file); }},
      };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    SetupPackage test;
    test.givePackages(true, true);
    std::filesystem::create_directories(test.workingFolder());
    make(test.defaultsFile());

    EXPECT_FALSE(test.startUp());
    // Exactly one message, ending with the reason that the path is not an ordinary file.
    EXPECT_EQ(test.messages.texts(),
              std::vector<std::string>{"无法读取默认设置文件 " + test.defaultsFile().string() +
                                       "：不是普通文件。"});
  }
  ::alarm(0);
}

// An SF.txt beside the program but not in the working folder counts as missing.
TEST_F(StartupTest, DefaultsAreLookedForInTheWorkingFolderOnly) {
  givePackages(true, true);
  writeFile(programFolder() / "SF.txt", kOfficeDefaults);
  EXPECT_FALSE(startUp());
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_NE(messages.texts()[0].find("文件不存在。"), std::string::npos);
}

// The window's program reads beside the making of its window and fills the window from what was
// read: filling reads nothing again (the files are gone by then here), and a failed read is
// shown when the window is filled, as start-up shows it.
TEST_F(StartupTest, TheWindowIsFilledFromWhatWasReadBeforeWithoutReadingAgain) {
  givePackages(true, false);
  giveDefaults(kOfficeDefaults);
  std::filesystem::create_directories(workingFolder());
  StartupServices services{messages, files, std::nullopt, workingFolder(),
                           programFolder().string()};
  // The reading shows no message on its own; any message waits for the fill.
  const StartupReading reading = readStartup(services);
  EXPECT_TRUE(messages.shown().empty());
  // Both folders are removed before the fill, so the values it shows can only come from the
  // earlier reading.
  std::filesystem::remove_all(programFolder());
  std::filesystem::remove(defaultsFile());

  ASSERT_TRUE(fillFromStartup(form, window, services, reading));
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_EQ(form.text(SettingBox::Organisation), "Office");
  EXPECT_EQ(form.text(SettingBox::ClientServerAddress), "192.168.1.10");
  EXPECT_TRUE(form.isEnabled(OptionButton::ServerKind));
  EXPECT_FALSE(form.isEnabled(OptionButton::ClientKind));
  expectKind(InstallationKind::Server);

  // Read now, with neither file there: the defaults' message, once the window is filled.
  const StartupReading nothing = readStartup(services);
  EXPECT_TRUE(messages.shown().empty());
  // A failed reading makes the fill return false and show the defaults message once.
  EXPECT_FALSE(fillFromStartup(form, window, services, nothing));
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_NE(messages.texts()[0].find("无法读取默认设置文件 "), std::string::npos);
}

// The window takes the lock the way the command line does (takeInstanceLock): a lock held by
// another run and one that cannot be had at all end the start-up, each with its own message.
TEST_F(StartupTest, ASecondInstanceOrAnUnusableLockIsRefusedBeforeAnythingElse) {
  givePackages(true, false);
  giveDefaults(kOfficeDefaults);
  // Both lock objects below point at the same file, so the second one cannot be had while other
  // holds the lock.
  const fs::path lockFile = temp.path() / "locks" / "norvel-setup.lock";
  fs::create_directories(lockFile.parent_path());
  InstanceLock other(lockFile);
  ASSERT_TRUE(other.acquire());
  InstanceLock second(lockFile);
  // A folder that every user may write, without the sticky bit.
  const fs::path openFolder = temp.path() / "open";
  fs::create_directories(openFolder);
  // perms::all lets every user write the folder and leaves the sticky bit unset.
  fs::permissions(openFolder, fs::perms::all);
  InstanceLock unusable(openFolder / "norvel-setup.lock");

  struct Case {
    const char* what;
    InstanceLock& lock;
    std::string message;
  };
  Case cases[] = {
      {"held by another run", second, "程序已经运行！"},
      {"in a folder others may change", unusable,
       "无法创建单实例锁：" + (openFolder / "norvel-setup.lock").string() + ": 文件夹 " +
           openFolder.string() + " 可被其他用户修改"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    // The result of takeInstanceLock is handed to start-up as its lockRefusal.
    EXPECT_FALSE(startUp(takeInstanceLock(c.lock)));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, c.message);
    EXPECT_EQ(messages.shown()[0].buttons, MessageButtons::OkCritical);
    EXPECT_EQ(messages.shown()[0].caption, "程序");
    // The refusal comes before any box is filled, and the client option keeps its enabled state.
    EXPECT_TRUE(form.filled.empty());
    EXPECT_TRUE(form.isEnabled(OptionButton::ClientKind));
  }
  // The lock in the open folder is refused without creating its file.
  EXPECT_FALSE(fs::exists(openFolder / "norvel-setup.lock"));
}

// Text typed into one kind's boxes is still there after switching to the other kind and back.
TEST_F(StartupTest, SwitchingKindsKeepsWhatWasTyped) {
  givePackages(true, true);
  giveDefaults(kOfficeDefaults);
  ASSERT_TRUE(startUp());

  form.select(OptionButton::ServerKind);
  onServerOptionClick(form, window);
  expectKind(InstallationKind::Server);
  form.setText(SettingBox::AdministratorName, "张三");
  form.setText(SettingBox::Password, "secret");

  form.select(OptionButton::ClientKind);
  onClientOptionClick(form, window);
  expectKind(InstallationKind::Client);
  form.setText(SettingBox::ClientServerAddress, "10.1.1.1");

  form.select(OptionButton::ServerKind);
  onServerOptionClick(form, window);
  expectKind(InstallationKind::Server);
  EXPECT_EQ(form.text(SettingBox::AdministratorName), "张三");
  EXPECT_EQ(form.text(SettingBox::Password), "secret");
  EXPECT_EQ(form.text(SettingBox::ClientServerAddress), "10.1.1.1");
  EXPECT_EQ(form.text(SettingBox::Organisation), "Office");
}

// Without a start-up and without selecting the server option first, the click leaves the window on
// the Client kind.
TEST_F(StartupTest, AClickOnAnOptionThatIsNotSelectedChangesNothing) {
  onServerOptionClick(form, window);
  expectKind(InstallationKind::Client);
}

// While a run is in progress, a click on the other option is undone and the window stays on the
// run's kind.
TEST_F(StartupTest, DuringARunTheOptionsGoBackToTheRunsKind) {
  window.runInProgress = true;
  form.select(OptionButton::ServerKind);
  onServerOptionClick(form, window);
  expectKind(InstallationKind::Client);
}

}  // namespace
}  // namespace norvel
