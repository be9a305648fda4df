// Whole installation runs on real temporary folders, through the in-memory window and the
// recording message box: the stages before the settings are written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "faulty_file_systems.h"
#include "install/manifest.h"
#include "recording_services.h"
#include "run_fixture.h"

namespace fs = std::filesystem;
using namespace norvel;
using namespace norvel::test;

namespace {

// The names of the entries of a folder, hidden ones included, in name order.
std::vector<std::string> fileNamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class RunTest : public ::testing::Test {
 protected:
  RunFixture f;

  // c:\Install as the install folder.
  fs::path installFolder() const { return f.driveC() / "Install"; }
  void useInstallFolder() { f.form.setText(SettingBox::InstallFolder, "c:\\Install"); }

  bool shown(const std::string& text) const {
    for (const auto& message : f.messages.shown()) {
      if (message.text == text) return true;
    }
    return false;
  }
};

// A file system whose copies are slow: each copy makes its chunks 60 ms apart.
class SlowCopyFileSystem : public LinuxFileSystem {
 public:
  SlowCopyFileSystem(const DriveMap& drives, int chunks)
      : LinuxFileSystem(drives), chunks_(chunks) {}
  void copyFileKeeping(const std::string& from, const std::string& to,
                       const BetweenChunks& betweenChunks, CopyFolders& kept) override {
    for (int chunk = 1; chunk < chunks_; ++chunk) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      betweenChunks();
    }
    LinuxFileSystem::copyFileKeeping(from, to, betweenChunks, kept);
  }

 private:
  int chunks_;
};

TEST_F(RunTest, ALongCopyPausesForWindowEventsBetweenItsChunksAndTheBarCountsFiles) {
  writeFile(f.clientPackage() / "root.bin", "r");
  writeFile(f.clientPackage() / "media" / "large.bin", "l");
  useInstallFolder();
  f.fillValidSettings();
  SlowCopyFileSystem slow(f.drives(), 4);  // three pauses inside each copy
  std::vector<double> barAtPoints;
  size_t endAtPoint = 0;
  ScriptedEventPump events([&](int) {
    barAtPoints.push_back(f.form.progressValue());
    if (barAtPoints.size() == endAtPoint) events.end();
  });
  f.environment.useFiles(slow);
  f.environment.useEvents(events);
  RunServices& services = f.services();

  EXPECT_EQ(RunInstallation(takeSettings(f.form, f.window), f.form, services),
            RunResult::CompletedWithFailures);
  // The run's first pause; three inside the root file's copy and three inside the subfolder
  // file's, then the one after it. The bar moves by whole files.
  EXPECT_EQ(barAtPoints, (std::vector<double>{0, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(f.form.progressValue(), 3);
  EXPECT_EQ(readFile(installFolder() / "media" / "large.bin"), "l");

  // Closing the window at a pause inside a copy ends the run there, and what it had copied goes:
  // the install folder is never half filled.
  barAtPoints.clear();
  endAtPoint = 6;
  f.form.setText(SettingBox::InstallFolder, "c:\\Second");
  EXPECT_EQ(RunInstallation(takeSettings(f.form, f.window), f.form, services), RunResult::Ended);
  EXPECT_EQ(barAtPoints.size(), 6u);
  EXPECT_FALSE(fs::exists(f.driveC() / "Second"));
  EXPECT_EQ(fileNamesIn(f.driveC()), (std::vector<std::string>{"Install"}));
}

// Answers every message, and keeps what the status line showed when the client's closing message
// came.
class LabelAtClosing : public RecordingMessageBox {
 public:
  LabelAtClosing(const Form& form, std::string& label) : form_(form), label_(label) {}
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override {
    if (text.shown().rfind("安装结束", 0) == 0) label_ = form_.statusText();
    return RecordingMessageBox::show(text, buttons, caption);
  }

 private:
  const Form& form_;
  std::string& label_;
};

TEST_F(RunTest, EmptyInstallFolderBoxEndsTheRunBeforeAnything) {
  for (const char* text : {"", "   "}) {
    f.messages.clear();
    f.form.setText(SettingBox::InstallFolder, text);
    EXPECT_EQ(f.run(), RunResult::Refused);
    ASSERT_EQ(f.messages.shown().size(), 1u);
    EXPECT_EQ(f.messages.shown()[0].text, "请确定安装文件夹.");
    EXPECT_EQ(f.messages.shown()[0].caption, "出错");
    EXPECT_EQ(f.messages.shown()[0].buttons, MessageButtons::OkOnly);
  }
  EXPECT_FALSE(fs::exists(f.driveC() / "NorvelFile"));
}

TEST_F(RunTest, EarlierInstallationIsEmptiedThenRefilled) {
  f.fillValidSettings();
  f.addClientDatabase();
  useInstallFolder();
  test::writeFile(installFolder() / "setupath.txt", "c:\\Install\r\n");
  test::writeFile(installFolder() / "old" / "stale.txt", "stale");
  test::writeFile(f.clientPackage() / "NorVelT.exe", "program");

  EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
  EXPECT_FALSE(fs::exists(installFolder() / "old"));
  EXPECT_EQ(test::readFile(installFolder() / "NorVelT.exe"), "program");
  EXPECT_TRUE(shown("程序已删除该文件夹下所有文件。"));
  // The old installation went whole with the exchange; nothing of it is left beside.
  EXPECT_EQ(fileNamesIn(f.driveC()), (std::vector<std::string>{"Install"}));
}

TEST_F(RunTest, ForeignFolderIsEmptiedOnlyAfterYes) {
  f.fillValidSettings();
  f.addClientDatabase();
  useInstallFolder();
  test::writeFile(installFolder() / "letter.doc", "mine");
  test::writeFile(f.clientPackage() / "NorVelT.exe", "program");
  const std::string question = "文件夹 c:\\Install 已存在，其中的所有文件将被删除。是否继续？";

  f.messages.queueAnswers({MessageAnswer::No});
  EXPECT_EQ(f.run(), RunResult::Declined);
  ASSERT_EQ(f.messages.shown().size(), 1u);
  EXPECT_EQ(f.messages.shown()[0].text, question);
  EXPECT_EQ(f.messages.shown()[0].caption, "提示");
  EXPECT_EQ(f.messages.shown()[0].buttons, MessageButtons::YesNoDefaultNo);
  EXPECT_EQ(test::readFile(installFolder() / "letter.doc"), "mine");
  EXPECT_FALSE(fs::exists(installFolder() / "NorVelT.exe"));

  f.messages.clear();
  f.messages.queueAnswers({MessageAnswer::Yes});
  EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
  EXPECT_FALSE(fs::exists(installFolder() / "letter.doc"));
  EXPECT_TRUE(fs::exists(installFolder() / "NorVelT.exe"));
}

TEST_F(RunTest, EmptyExistingFolderIsUsedWithoutAsking) {
  f.fillValidSettings();
  f.addClientDatabase();
  useInstallFolder();
  fs::create_directories(installFolder());
  EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
  // Only the closing message: no question about the folder.
  ASSERT_EQ(f.messages.shown().size(), 1u);
  EXPECT_EQ(f.messages.shown()[0].caption, "提示");
  EXPECT_EQ(f.messages.shown()[0].buttons, MessageButtons::OkOnly);
}

TEST_F(RunTest, FoldersThatMustNeverBeEmptiedAreRefused) {
  const char* refused[] = {"c:\\", "C:", "c:\\..\\..\\", "z:\\", "/etc", "/", "z:\\usr\\"};
  for (const char* folder : refused) {
    SCOPED_TRACE(folder);
    RunFixture g;
    g.fillValidSettings();
    g.form.setText(SettingBox::InstallFolder, folder);
    test::writeFile(g.driveC() / "keep.txt", "kept");
    EXPECT_EQ(g.run(), RunResult::Refused) << g.logText();
    ASSERT_EQ(g.messages.shown().size(), 1u);
    EXPECT_EQ(g.messages.shown()[0].text.rfind("不能安装到文件夹 ", 0), 0u);
    EXPECT_EQ(g.messages.shown()[0].buttons, MessageButtons::OkCritical);
    EXPECT_EQ(test::readFile(g.driveC() / "keep.txt"), "kept");
    EXPECT_EQ(g.log.lines().end(),
              std::find_if(g.log.lines().begin(), g.log.lines().end(), [](const std::string& line) {
                return line.find("command:") != std::string::npos;
              }));
  }
}

TEST_F(RunTest, DriveTopMessageNamesTheTrimmedPath) {
  f.fillValidSettings();
  f.form.setText(SettingBox::InstallFolder, " c:\\ ");
  EXPECT_EQ(f.run(), RunResult::Refused);
  EXPECT_TRUE(shown("不能安装到文件夹 c:，请选择其他文件夹。"));
}

TEST_F(RunTest, RemovalNeverFollowsLinksOutOfTheFolder) {
  f.fillValidSettings();
  f.addClientDatabase();
  useInstallFolder();
  test::writeFile(f.temp.path() / "outside" / "precious.txt", "precious");
  test::writeFile(installFolder() / "setupath.txt", "c:\\Install\r\n");
  fs::create_directory_symlink(f.temp.path() / "outside", installFolder() / "link");
  EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
  EXPECT_FALSE(fs::exists(fs::symlink_status(installFolder() / "link")));
  EXPECT_EQ(test::readFile(f.temp.path() / "outside" / "precious.txt"), "precious");
}

TEST_F(RunTest, MissingParentsAreCreated) {
  f.fillValidSettings();
  f.addClientDatabase();
  f.form.setText(SettingBox::InstallFolder, "c:\\a\\b\\");
  EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
  EXPECT_TRUE(fs::is_directory(f.driveC() / "a" / "b"));
}

TEST_F(RunTest, MissingPackageFolderStopsBeforeTheFolderIsTouched) {
  f.fillValidSettings();
  useInstallFolder();
  test::writeFile(installFolder() / "setupath.txt", "c:\\Install\r\n");
  fs::remove_all(f.clientPackage());
  EXPECT_EQ(f.run(), RunResult::PackageMissing);
  EXPECT_TRUE(fs::exists(installFolder() / "setupath.txt"));
}

TEST_F(RunTest, NestedPackageIsCopiedWholeWithProgress) {
  f.fillValidSettings();
  f.addClientDatabase();
  useInstallFolder();
  fs::path pkg = f.clientPackage();
  for (const char* name : {"a", "b", "c"}) test::writeFile(pkg / name, name);
  test::writeFile(pkg / ".hidden", "no");
  test::writeFile(pkg / "date" / "x", "x");
  test::writeFile(pkg / "date" / "y", "y");
  test::writeFile(pkg / "date" / "deep" / "z", "z");
  fs::create_directories(pkg / "empty");
  test::writeFile(pkg / "tool.sh", "#!/bin/sh\n");
  fs::permissions(pkg / "tool.sh", fs::perms(0755));
  // A link inside the package is made again; one that leads out of it is a failed step.
  fs::create_directory_symlink(f.temp.path(), pkg / "linked");
  fs::create_symlink("../tool.sh", pkg / "date" / "tool-link");

  int pauses = 0;
  std::vector<std::string> labelsAtPauses;
  f.events = ScriptedEventPump([&](int) {
    ++pauses;
    labelsAtPauses.push_back(f.form.statusText());
  });

  EXPECT_EQ(f.run(), RunResult::CompletedWithFailures) << f.logText();
  EXPECT_EQ(f.form.progressMaximum(), 9);
  EXPECT_EQ(f.form.progressMinimum(), 1);
  EXPECT_EQ(f.form.progressValue(), 9);
  EXPECT_EQ(test::readFile(installFolder() / "date" / "deep" / "z"), "z");
  EXPECT_TRUE(fs::is_directory(installFolder() / "empty"));
  EXPECT_FALSE(fs::exists(installFolder() / ".hidden"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(installFolder() / "linked")));
  EXPECT_EQ(fs::read_symlink(installFolder() / "date" / "tool-link"), "../tool.sh");
  EXPECT_NE(f.messages.shown().back().text.find("扫描安装包：复制 " + windowsForm(pkg.string()) +
                                                "\\linked：符号链接指向安装包以外：" +
                                                f.temp.path().string()),
            std::string::npos)
      << f.messages.shown().back().text;
  EXPECT_TRUE((fs::status(installFolder() / "tool.sh").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
  // One pause at the start, then one after each file below the root: unitlib.mdb, x, y and
  // deep\z.
  EXPECT_EQ(pauses, 5);
  EXPECT_EQ(labelsAtPauses[1], windowsForm(f.package.string()) + "\\客户机\\tool.sh");
}

TEST_F(RunTest, LabelEndsOnTheLastFileOfTheLastFolder) {
  f.fillValidSettings();
  useInstallFolder();
  for (const char* name : {"a", "b", "c"}) test::writeFile(f.clientPackage() / name, name);
  test::writeFile(f.clientPackage() / "date" / "x", "x");
  test::writeFile(f.clientPackage() / "date" / "y", "y");
  std::vector<double> values;
  f.events = ScriptedEventPump([&](int) { values.push_back(f.form.progressValue()); });
  // The status line as the closing message finds it: after the copy, before setupath.txt is named
  // there.
  std::string labelAtClosing;
  LabelAtClosing messages(f.form, labelAtClosing);
  f.form.answerWith(messages);

  f.run();
  EXPECT_EQ(values, (std::vector<double>{0, 4, 5}));  // start, after x copied, after y copied
  EXPECT_EQ(f.form.progressValue(), 6);
  EXPECT_EQ(labelAtClosing, windowsForm(f.package.string()) + "\\客户机\\date\\y");
}

TEST_F(RunTest, UnreadableSourceIsSkippedAndReported) {
  f.fillValidSettings();
  f.addClientDatabase();
  useInstallFolder();
  for (const char* name : {"a", "b", "c"}) test::writeFile(f.clientPackage() / name, name);
  UnreadableSource failing(f.drives(), "b");
  f.environment.useFiles(failing);

  EXPECT_EQ(f.run(), RunResult::CompletedWithFailures);
  EXPECT_TRUE(fs::exists(installFolder() / "a"));
  EXPECT_FALSE(fs::exists(installFolder() / "b"));
  EXPECT_TRUE(fs::exists(installFolder() / "c"));
  EXPECT_EQ(f.form.progressValue(), 5);

  const std::string source = windowsForm(f.package.string()) + "\\客户机\\b";
  const ShownMessage& summary = f.messages.shown().back();
  EXPECT_EQ(summary.caption, "出错");
  EXPECT_EQ(summary.buttons, MessageButtons::OkCritical);
  EXPECT_EQ(summary.text, "安装未能全部完成，以下步骤失败：\n复制文件：复制 " + source + "：" +
                              source + ": 权限不够\n详细情况见安装日志：-");
  EXPECT_NE(f.logText().find("ERROR failed: 复制文件: 复制 " + source), std::string::npos);
}

// A file system that notes how each file is written, by its name.
class WriteModeRecorder : public LinuxFileSystem {
 public:
  using LinuxFileSystem::LinuxFileSystem;
  void writeFile(const std::string& path, const std::string& bytes, WriteMode mode) override {
    modes[fs::path(nativePath(path)).filename().string()].push_back(mode);
    LinuxFileSystem::writeFile(path, bytes, mode);
  }
  std::map<std::string, std::vector<WriteMode>> modes;
};

// The record of what was installed goes into the staged installation unflushed, as its other new
// files do: the whole installation is flushed before the exchange, and a flush of its own would
// wait, on the window's thread, for the disk to write the large files copied just before.
TEST_F(RunTest, TheRecordOfWhatWasInstalledIsWrittenUnflushedIntoTheStagedInstallation) {
  f.fillValidSettings();
  f.addClientDatabase();
  useInstallFolder();
  test::writeFile(f.clientPackage() / "a", "a");
  WriteModeRecorder recorder(f.drives());
  f.environment.useFiles(recorder);

  EXPECT_EQ(f.run(), RunResult::Completed);
  EXPECT_EQ(recorder.modes[kInstalledManifestName],
            std::vector<WriteMode>{WriteMode::CreateUnfinished});
  const std::string record = readFile(installFolder() / kInstalledManifestName);
  EXPECT_NE(record.find(" 1 a\n"), std::string::npos) << record;
}

TEST_F(RunTest, EndingTheProgramDuringTheCopyStopsTheRun) {
  f.fillValidSettings();
  useInstallFolder();
  test::writeFile(f.clientPackage() / "date" / "x", "x");
  test::writeFile(f.clientPackage() / "date" / "y", "y");
  f.events = ScriptedEventPump([&](int point) {
    if (point == 2) f.events.end();
  });
  EXPECT_EQ(f.run(), RunResult::Ended);
  // What was copied before the end never reaches the install folder.
  EXPECT_FALSE(fs::exists(installFolder()));
  EXPECT_TRUE(fileNamesIn(f.driveC()).empty());
}

// The window shows the password in the closing message, as typed; the log holds it masked.
TEST_F(RunTest, PasswordNeverReachesTheLog) {
  f.fillValidSettings();
  f.chooseServer();
  f.addServerDatabase();
  test::writeFile(f.serverPackage() / "SerFile" / "placeholder.txt", "kept");
  useInstallFolder();
  // Every server stage ran and wrote, the password among the rest.
  EXPECT_EQ(f.run(), RunResult::Completed) << f.logText();
  const std::string log = f.logText();
  for (const char* stage :
       {"stage: station table", "stage: administrator account", "stage: unit name",
        "stage: account file", "stage: server closing message"}) {
    EXPECT_NE(log.find(stage), std::string::npos) << stage;
  }
  EXPECT_NE(log.find("系统管理员帐号: 已保存 c:\\Install/date/serverfile.mdb 表 username 的行"),
            std::string::npos)
      << log;
  EXPECT_TRUE(
      shown("    服务器程序安装结束。服务器管理员以用户名“Wang”及密码“s3cret-Pa55”\n"
            "在网上任一客户机上注册登记，登录后可对服务器进行配置与管理。"));
  EXPECT_NE(log.find("以用户名“Wang”及密码“******”"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret-Pa55"), std::string::npos);
}

}  // namespace
