#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "app/qt/form1.h"
#include "app/qt/qt_message_box.h"
#include "app/qt/queued_front_end.h"
#include "app/qt/session_bus.h"
#include "app/qt/window_preparation.h"
#include "platform/drive_map.h"
#include "platform/instance_lock.h"
#include "support/program_start.h"
#include "support/recording_services.h"
#include "support/temp_folder.h"

namespace norvel {
namespace {

using test::TempFolder;

// The copy's reads in the kernel (copy_file_range, below): while a test holds the gate shut, each
// one waits there, as a read from a disk that takes its time does.
struct CopyGate {
  std::mutex lock;
  std::condition_variable opened;
  bool shut = false;
  int passes = 0;  // copies let through while it is shut
  std::atomic<int> waiting{0};
  std::atomic<std::thread::id> waiter{};

  // Passes not used by the time it opens go with it: the next test that shuts it starts with
  // none, or its first file would let the second through unseen.
  void open() {
    std::lock_guard<std::mutex> hold(lock);
    shut = false;
    passes = 0;
    opened.notify_all();
  }
  void letOneThrough() {
    std::lock_guard<std::mutex> hold(lock);
    ++passes;
    opened.notify_all();
  }
};

CopyGate& copyGate() {
  static CopyGate gate;
  return gate;
}

// The folder lists' reads of a folder named Slow (fdopendir, below): while a test holds the gate
// shut, each one waits there, as a read of a hanging network share does.
struct FolderGate {
  std::mutex lock;
  std::condition_variable opened;
  bool shut = false;
  std::atomic<int> waiting{0};
  std::atomic<std::thread::id> reader{};

  void open() {
    std::lock_guard<std::mutex> hold(lock);
    shut = false;
    opened.notify_all();
  }
};

FolderGate& folderGate() {
  static FolderGate gate;
  return gate;
}

}  // namespace
}  // namespace norvel

// Every copy of the program in this test goes through here (the program's libraries are linked
// into the test), and on to the kernel.
extern "C" ssize_t copy_file_range(int in, off64_t* inAt, int out, off64_t* outAt, size_t length,
                                   unsigned int flags) {
  norvel::CopyGate& gate = norvel::copyGate();
  {
    std::unique_lock<std::mutex> hold(gate.lock);
    if (gate.shut) {
      gate.waiter = std::this_thread::get_id();
      ++gate.waiting;
      gate.opened.wait(hold, [&gate] { return !gate.shut || gate.passes > 0; });
      if (gate.shut) --gate.passes;
      --gate.waiting;
    }
  }
  return ::syscall(SYS_copy_file_range, in, inAt, out, outAt, length, flags);
}

namespace {

// Holds a listing of a folder named Slow while the test keeps the folder gate shut.
void holdWhenSlow(std::string_view folder) {
  if (!folder.ends_with("/Slow")) return;
  norvel::FolderGate& gate = norvel::folderGate();
  std::unique_lock<std::mutex> hold(gate.lock);
  gate.reader = std::this_thread::get_id();
  ++gate.waiting;
  // Bounded: a read on the window's thread, which no tick can open, fails the test instead of
  // holding it.
  gate.opened.wait_for(hold, std::chrono::seconds(2), [&gate] { return !gate.shut; });
  --gate.waiting;
}

}  // namespace

// The standard library opens every folder it lists through one of these: fdopendir in newer
// releases, opendir in older ones (Debian 11's).
extern "C" DIR* fdopendir(int fd) {
  static const auto next = reinterpret_cast<DIR* (*)(int)>(dlsym(RTLD_NEXT, "fdopendir"));
  char target[4096];
  const ssize_t length =
      readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  if (length > 0) holdWhenSlow(std::string_view(target, length));
  return next(fd);
}

extern "C" DIR* opendir(const char* name) {
  static const auto next = reinterpret_cast<DIR* (*)(const char*)>(dlsym(RTLD_NEXT, "opendir"));
  holdWhenSlow(name);
  return next(name);
}

namespace norvel {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "app_window_test";
  static char* argv[] = {name, nullptr};
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: at exit Qt's own globals may already be gone.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

QRect fromTwips(int left, int top, int width, int height) {
  auto px = [](int twips) { return static_cast<int>(std::lround(twips / 15.0)); };
  return QRect(px(left), px(top), px(width), px(height));
}

// What the next message box shows; it is answered with the button of the given text.
struct SeenMessage {
  QString title, text, buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next message box once it is up; a run lets the window handle its events before its
// first message, so the box is looked for again a little later, for up to five seconds.
void answerNextMessage(SeenMessage& seen, const QString& answer, int triesLeft = 500) {
  QTimer::singleShot(triesLeft == 500 ? 0 : 10, [&seen, answer, triesLeft] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      if (triesLeft > 0) answerNextMessage(seen, answer, triesLeft - 1);
      return;
    }
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons += (seen.buttons.isEmpty() ? "" : "|") + button->text();
    }
    // "Enter" and "Esc" press the keys, so the box's own default and escape buttons answer.
    if (answer == "Enter" || answer == "Esc") {
      QKeyEvent press(QEvent::KeyPress, answer == "Enter" ? Qt::Key_Return : Qt::Key_Escape,
                      Qt::NoModifier);
      QApplication::sendEvent(box, &press);
      return;
    }
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == answer) return button->click();
    }
  });
}

// The window over a temporary drive prefix whose c: holds two folders.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    application();
    const std::filesystem::path prefix = temp.path() / "prefix";
    setenv("NORVEL_PREFIX", prefix.c_str(), 1);
    DriveMap(prefix).ensureLayout();
    std::filesystem::create_directories(prefix / "drive_c" / "Soft" / "Sub");
    std::filesystem::create_directories(prefix / "drive_c" / "Alpha");
    std::filesystem::create_directories(prefix / "drive_c" / ".hidden");
    window = std::make_unique<Form1>(prefix, (temp.path() / "setup").string());
    window->show();
  }

  template <class Widget = QWidget>
  Widget* control(const char* name) {
    auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  QStringList folderLines() {
    QStringList lines;
    auto* dir1 = control<QListWidget>("Dir1");
    for (int row = 0; row < dir1->count(); ++row) lines << dir1->item(row)->text();
    return lines;
  }

  void chooseDrive(const char* drive) {
    auto* drive1 = control<QComboBox>("Drive1");
    const int row = drive1->findText(QString::fromLatin1(drive));
    ASSERT_GE(row, 0) << drive;
    drive1->setCurrentIndex(row);
    emit drive1->activated(row);
  }

  void pressEnterOn(const char* folder) {
    auto* dir1 = control<QListWidget>("Dir1");
    const auto found = dir1->findItems(QString::fromUtf8(folder), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << folder;
    dir1->setCurrentItem(found[0]);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dir1, &enter);
  }

  QString text1() { return control<QLineEdit>("Text1")->text(); }

  TempFolder temp;
  std::unique_ptr<Form1> window;
};

TEST_F(WindowTest, ControlsHaveTheirNamesPlacesAndTexts) {
  struct Case {
    const char* name;
    const char* parent;
    const char* className;
    int left, top, width, height;  // twips
    const char* text;
  };
  const Case cases[] = {
      {"Option1", "Form1", "QRadioButton", 2040, 900, 1335, 255, "服务器安装"},
      {"Option2", "Form1", "QRadioButton", 4440, 900, 1335, 255, "用户端安装"},
      {"Shape1", "Form1", "QFrame", 1080, 840, 5655, 375, nullptr},
      {"Label3", "Form1", "QLabel", 240, 1360, 1335, 255, "选择安装路径"},
      {"Drive1", "Form1", "QComboBox", 240, 1600, 2535, 375, nullptr},
      {"Dir1", "Form1", "norvel::FolderList", 240, 1960, 2535, 2010, nullptr},
      {"Frame1", "Form1", "QGroupBox", 3000, 1320, 3735, 2895, "服务器安装设置"},
      {"Frame3", "Form1", "QGroupBox", 3000, 1320, 3735, 2895, "用户端安装"},
      {"Text1", "Form1", "QLineEdit", 240, 4360, 3495, 270, "c:\\NorvelFile"},
      {"Command1", "Form1", "QPushButton", 3960, 4320, 1215, 375, "开始安装"},
      {"Command2", "Form1", "QPushButton", 5520, 4320, 1215, 375, "关闭"},
      {"Label9", "Form1", "QLabel", 240, 4680, 5175, 255, "-"},
      {"ProgressBar1", "Form1", "QProgressBar", 0, 4920, 6975, 255, nullptr},
      {"Label2", "Frame1", "QLabel", 240, 360, 855, 255, "使用单位"},
      {"Text2", "Frame1", "QLineEdit", 1080, 315, 2295, 270, ""},
      {"Label5", "Frame1", "QLabel", 240, 792, 855, 255, "网卡IP"},
      {"Text4", "Frame1", "QLineEdit", 1080, 747, 1455, 270, ""},
      {"Label12", "Frame1", "QLabel", 2640, 792, 1095, 255, "(通知用户)"},
      {"Label4", "Frame1", "QLabel", 240, 1224, 1095, 255, "文件服务端口"},
      {"Text3", "Frame1", "QLineEdit", 1440, 1179, 855, 270, "30050"},
      {"Label6", "Frame1", "QLabel", 240, 1656, 1095, 255, "消息服务端口"},
      {"Text5", "Frame1", "QLineEdit", 1440, 1611, 855, 270, "20080"},
      {"Label13", "Frame1", "QLabel", 2640, 1656, 975, 255, "(通知用户)"},
      {"Label7", "Frame1", "QLabel", 240, 2088, 1935, 255, "管理员姓名(实名)"},
      {"Text6", "Frame1", "QLineEdit", 1800, 2043, 1455, 270, ""},
      {"Label8", "Frame1", "QLabel", 240, 2520, 1935, 255, "管理员密码"},
      {"Text7", "Frame1", "QLineEdit", 1320, 2475, 1095, 270, ""},
      {"Check1", "Frame1", "QCheckBox", 2640, 2520, 975, 255, "自启动"},
      {"Label10", "Frame3", "QLabel", 240, 365, 1215, 255, "服务器IP地址"},
      {"Text8", "Frame3", "QLineEdit", 1440, 360, 1815, 270, ""},
      {"Label11", "Frame3", "QLabel", 240, 845, 1095, 255, "服务器端口"},
      {"Text9", "Frame3", "QLineEdit", 1440, 840, 855, 270, "20080"},
      {"Check2", "Frame3", "QCheckBox", 2520, 840, 855, 255, "自启动"},
      {"Label14", "Frame3", "QLabel", 240, 1560, 3255, 495,
       "    安装后，请在安装的文件夹启动程序NorvelT.Exe,并注册。"},
      {"Command3", "Frame3", "QPushButton", 1200, 2280, 1335, 375, "软件卸载"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = control(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    EXPECT_STREQ(widget->metaObject()->className(), c.className);
    EXPECT_EQ(widget->geometry(), fromTwips(c.left, c.top, c.width, c.height));
    if (c.text == nullptr) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (auto* box = qobject_cast<QLineEdit*>(widget)) text = box->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    if (widget->objectName() != "Label9") {
      EXPECT_EQ(widget->font().family(), "Tahoma");
      EXPECT_EQ(widget->font().pixelSize(), 12);  // 9 points at 96 dots per inch
    }
  }
  EXPECT_EQ(control("Drive1")->font().pixelSize(), 14);  // 10.5 points
  // Label9 has no font of its own: the program's default, not the window's Tahoma.
  EXPECT_EQ(control("Label9")->font(), QApplication::font());
}

TEST_F(WindowTest, TheWindowIsAFixedDialogWithItsPicture) {
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Norvel文件传输系统安装程序"));
  EXPECT_EQ(window->size(), QSize(465, 338));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_EQ(QPixmap(":/norvel/background.jpg").size(), QSize(465, 341));
  EXPECT_EQ(QPixmap(":/norvel/icon.png").size(), QSize(32, 32));
  // The bar's lower 7 pixels lie below the client area.
  EXPECT_EQ(control("ProgressBar1")->geometry().bottom() + 1 - window->height(), 7);
}

TEST_F(WindowTest, ControlsStartInTheirStates) {
  EXPECT_FALSE(control<QRadioButton>("Option1")->isChecked());
  EXPECT_TRUE(control<QRadioButton>("Option2")->isChecked());
  EXPECT_FALSE(control("Frame1")->isVisible());
  EXPECT_TRUE(control("Frame3")->isVisible());
  EXPECT_TRUE(control<QCheckBox>("Check1")->isChecked());
  EXPECT_TRUE(control<QCheckBox>("Check1")->isEnabled());
  auto* check2 = control<QCheckBox>("Check2");
  EXPECT_TRUE(check2->isChecked());
  EXPECT_FALSE(check2->isEnabled());
  check2->click();
  EXPECT_TRUE(check2->isChecked());
  auto* bar = control<QProgressBar>("ProgressBar1");
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(bar->isTextVisible());

  const auto filledWith = [](QWidget* widget) {
    EXPECT_TRUE(widget->autoFillBackground()) << widget->objectName().toStdString();
    return widget->palette().color(widget->backgroundRole());
  };
  EXPECT_EQ(filledWith(control("Frame1")), QColor(224, 224, 224));
  for (const char* option : {"Option1", "Option2"}) {
    EXPECT_EQ(filledWith(control(option)), QColor(255, 192, 255));
  }
  for (const char* label : {"Label12", "Label13"}) {
    EXPECT_EQ(control(label)->palette().color(QPalette::WindowText), QColor(192, 64, 0));
  }
  for (QLabel* label : window->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->autoFillBackground()) << label->objectName().toStdString();
  }
  EXPECT_TRUE(control<QLabel>("Label14")->wordWrap());
}

TEST_F(WindowTest, TheFocusMovesInTheTabOrder) {
  const QStringList expected = {"Drive1", "Dir1",   "Command1", "Text1",   "Text3",   "Text2",
                                "Text4",  "Text5",  "Text6",    "Text7",   "Check1",  "Text8",
                                "Text9",  "Check2", "Command2", "Option2", "Option1", "Command3"};
  const QRegularExpression controlName("^(Text|Command|Option|Check|Drive|Dir)\\d+$");
  QStringList order;
  QWidget* start = control("Drive1");
  QWidget* widget = start;
  do {
    if (controlName.match(widget->objectName()).hasMatch()) order << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != start && order.size() < 40);
  EXPECT_EQ(order, expected);
  for (const char* name : {"Label3", "Frame1", "Frame3", "Shape1", "ProgressBar1", "Label9"}) {
    EXPECT_EQ(control(name)->focusPolicy() & Qt::TabFocus, 0) << name;
  }
}

TEST_F(WindowTest, ThePasswordBoxShowsAsterisksAndGivesWhatWasTyped) {
  auto* text7 = control<QLineEdit>("Text7");
  for (const char* key : {"p", "w", "1"}) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
    QApplication::sendEvent(text7, &press);
  }
  EXPECT_EQ(text7->displayText(), "***");
  EXPECT_EQ(window->text(SettingBox::Password), "pw1");
  EXPECT_EQ(control<QLineEdit>("Text6")->echoMode(), QLineEdit::Normal);
}

TEST_F(WindowTest, TheFolderListPutsTheOpenedFolderIntoText1) {
  chooseDrive("c:");
  EXPECT_EQ(text1(), "c:\\");
  EXPECT_EQ(folderLines(), (QStringList{"c:\\", "Alpha", "Soft"}));

  pressEnterOn("Soft");
  EXPECT_EQ(text1(), "c:\\Soft");
  EXPECT_EQ(folderLines(), (QStringList{"c:\\", "Soft", "Sub"}));
  EXPECT_EQ(control<QListWidget>("Dir1")->currentItem()->text(), "Soft");
  EXPECT_FALSE(control<QListWidget>("Dir1")->currentItem()->icon().isNull());

  // Selecting a line without opening it changes nothing.
  control<QListWidget>("Dir1")->setCurrentRow(2);
  EXPECT_EQ(text1(), "c:\\Soft");

  pressEnterOn("c:\\");
  EXPECT_EQ(text1(), "c:\\");

  // Back on c: after a visit to z:, the folder last open there comes back.
  pressEnterOn("Alpha");
  chooseDrive("z:");
  EXPECT_EQ(text1().left(3), "z:\\");
  chooseDrive("c:");
  EXPECT_EQ(text1(), "c:\\Alpha");
}

TEST_F(WindowTest, AnUnreadableDriveKeepsThePreviousFolder) {
  std::filesystem::create_directory_symlink(temp.path() / "gone",
                                            temp.path() / "prefix" / "dosdevices" / "d:");
  window = std::make_unique<Form1>(temp.path() / "prefix", (temp.path() / "setup").string());
  window->show();
  chooseDrive("c:");
  pressEnterOn("Soft");

  SeenMessage seen;
  answerNextMessage(seen, "确定");
  chooseDrive("d:");
  EXPECT_EQ(seen.title, "出错");
  EXPECT_EQ(seen.text, "无法访问驱动器 d:。");
  EXPECT_EQ(seen.buttons, "确定");
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(text1(), "c:\\Soft");
  EXPECT_EQ(control<QComboBox>("Drive1")->currentText(), "c:");
  EXPECT_EQ(folderLines(), (QStringList{"c:\\", "Soft", "Sub"}));
}

// The folders are read beside the window: while a folder's read hangs, the window goes on handling
// its events, and the lists and Text1 show the folder once it is read.
TEST_F(WindowTest, TheWindowAnswersWhileAFolderIsRead) {
  std::filesystem::create_directories(temp.path() / "prefix" / "drive_c" / "Slow" / "Inner");
  chooseDrive("c:");
  FolderGate& gate = folderGate();
  gate.shut = true;
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> heldSince;
  int ticksWhileHeld = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    if (gate.waiting == 0) return;
    if (!heldSince) heldSince = Clock::now();
    ++ticksWhileHeld;
    if (Clock::now() - *heldSince > std::chrono::milliseconds(300)) gate.open();
  });
  ticks.start(5);
  pressEnterOn("Slow");
  ticks.stop();
  gate.open();
  ASSERT_TRUE(heldSince);
  EXPECT_NE(gate.reader.load(), std::this_thread::get_id());
  EXPECT_GT(ticksWhileHeld, 10);
  EXPECT_EQ(text1(), "c:\\Slow");
  EXPECT_EQ(folderLines(), (QStringList{"c:\\", "Slow", "Inner"}));
}

TEST_F(WindowTest, OptionClicksSwitchTheKindAndKeepTheTypedTexts) {
  control<QLineEdit>("Text8")->setText("10.0.0.9");
  control<QRadioButton>("Option1")->click();
  EXPECT_EQ(window->values().InstallKind, InstallationKind::Server);
  EXPECT_TRUE(control("Frame1")->isVisible());
  EXPECT_FALSE(control("Frame3")->isVisible());
  control<QLineEdit>("Text6")->setText("张三");

  control<QRadioButton>("Option2")->click();
  EXPECT_EQ(window->values().InstallKind, InstallationKind::Client);
  EXPECT_FALSE(control("Frame1")->isVisible());
  EXPECT_TRUE(control("Frame3")->isVisible());
  EXPECT_EQ(window->text(SettingBox::ClientServerAddress), "10.0.0.9");
  EXPECT_EQ(window->text(SettingBox::AdministratorName), "张三");
}

TEST_F(WindowTest, DuringARunTheKindAndTheFolderStay) {
  window->values().runInProgress = true;
  control<QRadioButton>("Option1")->click();
  EXPECT_TRUE(control<QRadioButton>("Option2")->isChecked());
  EXPECT_FALSE(control<QRadioButton>("Option1")->isChecked());
  EXPECT_EQ(window->values().InstallKind, InstallationKind::Client);
  EXPECT_TRUE(control("Frame3")->isVisible());

  const QString before = text1();
  chooseDrive("c:");
  EXPECT_EQ(text1(), before);

  // The close button only marks the end; the window waits for the run to stop.
  control<QPushButton>("Command2")->click();
  EXPECT_TRUE(window->isVisible());
  window->values().runInProgress = false;
}

TEST_F(WindowTest, ClosingDuringTheRunsPauseEndsTheRun) {
  const std::filesystem::path client = temp.path() / "setup" / "客户机";
  std::filesystem::create_directories(client);
  test::writeFile(client / "NorVelT.exe", "x");
  window->setText(SettingBox::InstallFolder, "c:\\Installed");
  window->setText(SettingBox::ClientServerAddress, "192.168.1.10");

  QTimer::singleShot(0, [this] { control<QPushButton>("Command2")->click(); });
  control<QPushButton>("Command1")->click();

  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->values().runInProgress);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "prefix" / "drive_c" / "Installed"));
}

TEST_F(WindowTest, ARefusedSettingPutsTheFocusIntoItsBox) {
  std::filesystem::create_directories(temp.path() / "setup" / "客户机");
  window->setText(SettingBox::InstallFolder, "c:\\Installed");
  window->setText(SettingBox::ClientServerAddress, "192.168.1.10");
  window->setText(SettingBox::ClientServerPort, "99999");
  control<QLineEdit>("Text8")->setFocus();

  SeenMessage seen;
  answerNextMessage(seen, QString::fromUtf8("确定"));
  control<QPushButton>("Command1")->click();

  EXPECT_EQ(seen.text, QString::fromUtf8("端口号必须是 1 到 65535 之间的整数。"));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(window->focusWidget(), control<QLineEdit>("Text9"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "prefix" / "drive_c" / "Installed"));
}

// How much of the bar's visible part is filled, 0 to 1: the share of its middle visible row
// drawn in the highlight colour.
double barFill(const QImage& window) {
  const QRect bar = fromTwips(0, 4920, 6975, 255);
  const int row = (bar.top() + window.height()) / 2;
  const QColor highlight = QApplication::palette().color(QPalette::Highlight);
  int filled = 0;
  for (int x = bar.left() + 3; x < bar.right() - 3; ++x) {
    const QColor c = window.pixelColor(x, row);
    const int distance = std::abs(c.red() - highlight.red()) +
                         std::abs(c.green() - highlight.green()) +
                         std::abs(c.blue() - highlight.blue());
    if (distance < 90) ++filled;
  }
  return filled / double(bar.width() - 6);
}

// A client package of 4 folders of 10 small files each, and a run whose later stages stay inside
// the temporary folder and start nothing.
class WindowRunTest : public WindowTest {
 protected:
  WindowRunTest() {
    const std::filesystem::path client = temp.path() / "setup" / "客户机";
    for (int folder = 0; folder < 4; ++folder) {
      for (int file = 0; file < 10; ++file) {
        test::writeFile(client / ("part" + std::to_string(folder)) / ("f" + std::to_string(file)),
                        "x");
      }
    }
    test::writeFile(client / "NorVelT.exe", "x");
    // The login entry goes into the test's own folder, never the home of whoever runs the tests.
    setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (temp.path() / "xdg").c_str(), 1);
    setenv("XDG_STATE_HOME", (temp.path() / "state").c_str(), 1);
    setenv("WINE", "none", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    window->setText(SettingBox::InstallFolder, "c:\\Installed");
    window->setText(SettingBox::ClientServerAddress, "192.168.1.10");
  }

  // Runs an installation; atEventPoint is called at every pause of the run for window events.
  // The closing message (and the summary of the steps that failed without a database) are
  // answered when they appear.
  void install(const std::function<void()>& atEventPoint, const std::function<void()>& start = {}) {
    QString closingCaption;
    QTimer pauses;
    QObject::connect(&pauses, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (closingCaption.isEmpty()) closingCaption = box->windowTitle();
        box->buttons().front()->click();
        return;
      }
      atEventPoint();
    });
    pauses.start(0);
    if (start) {
      start();
    } else {
      control<QPushButton>("Command1")->click();
    }
    pauses.stop();
    EXPECT_EQ(closingCaption, "提示");
  }

  // The run's copies go one file at a time: called at every pause of install(), it lets the copy
  // waiting at the gate through once the window shows what the file before set, so the window
  // sees every file's value, as someone watching a slow disk's copy does. Shut the gate first.
  void copyOneFileAtATime() {
    CopyGate& gate = copyGate();
    if (gate.waiting == 0 || window->progressValue() < 1 + filesLetThrough_) return;
    // The file's name comes after its count.
    if (filesLetThrough_ > 0 && window->statusText() == statusAtLastFile_) return;
    statusAtLastFile_ = window->statusText();
    ++filesLetThrough_;
    gate.letOneThrough();
  }

  // Every install log the runs wrote, one after another.
  std::string installLogs() const {
    std::string logged;
    for (const auto& file :
         std::filesystem::directory_iterator(temp.path() / "state" / "norvel-setup"))
      logged += test::readFile(file.path());
    return logged;
  }

  // The window as the screen shows it, and as the window draws itself afresh.
  QImage onScreen() { return window->screen()->grabWindow(window->winId()).toImage(); }
  QImage drawn() { return window->grab().toImage(); }

  int filesLetThrough_ = 0;
  std::string statusAtLastFile_;
};

// Closing the window, or Esc, while a registration hangs in Wine: the call is stopped, nothing
// more is asked, the registrations not done are logged, and no Wine process is left.
TEST_F(WindowRunTest, ClosingDuringARegistrationStopsWineAndEndsTheProgram) {
  const std::filesystem::path prefix = temp.path() / "prefix";
  setenv("WINE", wineStandIn().c_str(), 1);
  setenv("WINE_STAND_IN_RULES", "*MCI32.OCX*=hang", 1);
  for (const char* how : {"close box", "Esc"}) {
    SCOPED_TRACE(how);
    std::filesystem::remove(prefix / "wine-stand-in.log");
    std::filesystem::remove_all(temp.path() / "state");
    // A window of its own each time: the one before has ended.
    window = std::make_unique<Form1>(prefix, (temp.path() / "setup").string());
    window->show();
    // A new folder each time: a reinstallation that fails before it is put in place (this
    // package has no databases) is rolled back before the registrations.
    std::filesystem::remove_all(temp.path() / "prefix" / "drive_c" / "Installed");
    window->setText(SettingBox::InstallFolder, "c:\\Installed");
    window->setText(SettingBox::ClientServerAddress, "192.168.1.10");
    std::set<std::string> statuses;
    std::optional<std::chrono::steady_clock::time_point> closed;
    install([&] {
      statuses.insert(window->statusText());
      if (closed ||
          test::readFile(prefix / "wine-stand-in.log").find("MCI32.OCX") == std::string::npos)
        return;
      closed = std::chrono::steady_clock::now();
      if (std::string(how) == "Esc") {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &escape);
      } else {
        window->close();
      }
    });
    std::string logged;
    for (const auto& file :
         std::filesystem::directory_iterator(temp.path() / "state" / "norvel-setup"))
      logged += test::readFile(file.path());
    ASSERT_TRUE(closed) << logged;
    EXPECT_LT(std::chrono::steady_clock::now() - *closed, std::chrono::seconds(2));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->values().runInProgress);
    EXPECT_TRUE(statuses.count("正在注册控件 4/6 …")) << *statuses.rbegin();
    EXPECT_EQ(processesInPrefix(prefix), std::vector<std::string>{});
    const std::string calls = test::readFile(prefix / "wine-stand-in.log");
    EXPECT_EQ(calls.find("MSCOMCTL.OCX"), std::string::npos) << calls;
    EXPECT_NE(logged.find("not run: 组件注册: 启动 regsvr32 /s c:\\Installed\\MSWINSCK.OCX"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("run result: program ended during the run"), std::string::npos);
  }
  unsetenv("WINE_STAND_IN_RULES");
}

TEST_F(WindowRunTest, TheBarFillsAsFilesAreCopied) {
  std::vector<double> screenFills, drawnFills;
  copyGate().shut = true;
  install([&] {
    copyOneFileAtATime();
    if (window->progressValue() < 2) return;
    screenFills.push_back(barFill(onScreen()));
    drawnFills.push_back(barFill(drawn()));
    // Slow enough for the display's pace to show several steps of the copy.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  });
  copyGate().open();
  QApplication::processEvents();
  for (const auto* fills : {&screenFills, &drawnFills}) {
    ASSERT_FALSE(fills->empty());
    EXPECT_TRUE(std::is_sorted(fills->begin(), fills->end()));
    EXPECT_TRUE(std::any_of(fills->begin(), fills->end(),
                            [](double fill) { return fill > 0.2 && fill < 0.8; }));
  }
  EXPECT_GT(barFill(onScreen()), 0.97);
  EXPECT_GT(barFill(drawn()), 0.97);
}

TEST_F(WindowRunTest, ASlowCopyOfManyFilesStillMovesTheBarOnScreen) {
  // Each redraw moves the bar less than one of its chunks, and Label9, which overlaps the bar's
  // top row, changes each time.
  window->setProgressMaximum(200001);
  window->setProgressMinimum(1);
  window->setProgressValue(1);
  for (int value = 3801; value <= 38001; value += 3800) {
    std::this_thread::sleep_for(std::chrono::milliseconds(55));
    window->setProgressValue(value);
    window->setStatusText("file " + std::to_string(value));
    QApplication::processEvents();
  }
  EXPECT_NEAR(barFill(onScreen()), 0.19, 0.05);
}

TEST_F(WindowRunTest, TheWindowKeepsEveryValueAndShowsThemAtAHumanPace) {
  auto* bar = control<QProgressBar>("ProgressBar1");
  auto* label9 = control<QLabel>("Label9");
  std::vector<double> values;
  std::set<std::string> files;
  int shownBehind = 0;
  // What the window shows: each count of the subfolders' files once, as the window first shows
  // it, and each file's name.
  const auto observe = [&] {
    if (window->statusText().find("\\part") != std::string::npos)
      files.insert(window->statusText());
    if (window->progressValue() < 3 ||
        (!values.empty() && values.back() == window->progressValue()))
      return;
    values.push_back(window->progressValue());
    if (bar->value() != std::lround(window->progressValue())) ++shownBehind;
  };
  copyGate().shut = true;
  install([&] {
    copyOneFileAtATime();
    observe();
  });
  copyGate().open();
  // The last file holds the run at no gate: the run may reach its closing message before a pause
  // of the window's sees the last file, which the window shows all the same.
  observe();
  // Forty files in a few milliseconds: the window sees every value but draws few of them.
  EXPECT_EQ(values.size(), 40u);
  EXPECT_EQ(values.back() - values.front(), 39);
  EXPECT_EQ(files.size(), 40u);
  EXPECT_GT(shownBehind, 20);
  // The last file and the end are shown.
  EXPECT_EQ(bar->maximum(), 42);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(label9->text(), QString::fromStdString(window->statusText()));
}

TEST_F(WindowRunTest, EnterPressesTheFocusedButton) {
  auto* command1 = control<QPushButton>("Command1");
  int clicks = 0;
  QObject::connect(command1, &QPushButton::clicked, [&] { ++clicks; });
  // Enter in a text box presses no button.
  QKeyEvent enterInText(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(control("Text1"), &enterInText);
  EXPECT_EQ(clicks, 0);

  // Return, Enter and the keypad's Enter on the uninstall button ask its question.
  const std::pair<int, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                        {Qt::Key_Enter, Qt::NoModifier},
                                                        {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const auto& [key, modifiers] : keys) {
    SCOPED_TRACE(key);
    SeenMessage question;
    answerNextMessage(question, "否");
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(control("Command3"), &press);
    EXPECT_EQ(question.text, "确要卸载文件传输系统客户软件吗？");
  }

  // Enter on a focused 开始安装 starts the installation.
  install([] {},
          [&] {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
            QApplication::sendEvent(command1, &enter);
          });
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(
      std::filesystem::exists(temp.path() / "prefix" / "drive_c" / "Installed" / "part3" / "f9"));
}

// The run works on a thread of its own: while its copy waits in a read, the window goes on
// handling its events at once, a second click on 开始安装 starts nothing, and a kind chosen then
// does not change the run's. The run then ends as always.
TEST_F(WindowRunTest, TheWindowAnswersWhileTheRunIsBlockedInARead) {
  CopyGate& gate = copyGate();
  gate.shut = true;
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> blockedSince;
  Clock::time_point lastTick = Clock::now();
  Clock::duration longestGap{};
  int ticksWhileBlocked = 0;
  int clicks = 0;
  QObject::connect(control<QPushButton>("Command1"), &QPushButton::clicked, [&] { ++clicks; });
  install([&] {
    const Clock::time_point now = Clock::now();
    if (gate.waiting == 0) {
      lastTick = now;
      return;
    }
    if (!blockedSince) {
      blockedSince = now;
      EXPECT_NE(gate.waiter.load(), std::this_thread::get_id());
      control<QPushButton>("Command1")->click();
      control<QRadioButton>("Option1")->click();
    } else {
      ++ticksWhileBlocked;
      longestGap = std::max(longestGap, now - lastTick);
    }
    lastTick = now;
    if (now - *blockedSince > std::chrono::milliseconds(300)) gate.open();
  });
  gate.open();
  ASSERT_TRUE(blockedSince);
  EXPECT_GT(ticksWhileBlocked, 10);
  EXPECT_LT(longestGap, std::chrono::milliseconds(100));
  // Both clicks were taken; the second started no run.
  EXPECT_EQ(clicks, 2);
  const std::string logged = installLogs();
  EXPECT_EQ(logged.find("run started"), logged.rfind("run started")) << logged;
  EXPECT_EQ(window->values().InstallKind, InstallationKind::Client);
  EXPECT_TRUE(control<QRadioButton>("Option2")->isChecked());
  EXPECT_FALSE(window->values().runInProgress);
  EXPECT_TRUE(
      std::filesystem::exists(temp.path() / "prefix" / "drive_c" / "Installed" / "part3" / "f9"));
}

// A second click on 开始安装 during the copy, Enter on it and a click on 软件卸载 start nothing:
// the run goes on alone and installs once.
TEST_F(WindowRunTest, SecondClickDuringTheCopyIsIgnored) {
  CopyGate& gate = copyGate();
  gate.shut = true;
  bool clicked = false;
  install([&] {
    if (clicked || gate.waiting == 0) return;
    clicked = true;
    control<QPushButton>("Command1")->click();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(control("Command1"), &enter);
    control<QPushButton>("Command3")->click();
    gate.open();
  });
  gate.open();
  ASSERT_TRUE(clicked);
  const std::string logged = installLogs();
  EXPECT_EQ(logged.find("run started"), logged.rfind("run started")) << logged;
  EXPECT_EQ(logged.find("uninstall"), std::string::npos) << logged;
  EXPECT_FALSE(window->values().runInProgress);
  EXPECT_TRUE(
      std::filesystem::exists(temp.path() / "prefix" / "drive_c" / "Installed" / "part3" / "f9"));
}

// Esc while the uninstall waits for Wine does not end the program (during an installation it
// does: ClosingDuringARegistrationStopsWineAndEndsTheProgram): the uninstall goes to its end,
// here the Wine call stopped at its limit and the failure said, and the window stays.
TEST_F(WindowRunTest, EscDuringAnUninstallLeavesTheProgramRunning) {
  const std::filesystem::path calls = temp.path() / "prefix" / "wine-stand-in.log";
  setenv("WINE", wineStandIn().c_str(), 1);
  setenv("NORVEL_WINE_TIMEOUT", "1", 1);
  setenv("WINE_STAND_IN_RULES", "*reg delete*=hang", 1);
  QStringList messages;
  bool escPressed = false;
  QTimer pauses;
  QObject::connect(&pauses, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      messages << box->text();
      // 是 to the question; the message after it has one button.
      for (QAbstractButton* button : box->buttons()) {
        if (box->buttons().size() == 1 || button->text() == "是") return button->click();
      }
      return;
    }
    if (escPressed || test::readFile(calls).find("reg delete") == std::string::npos) return;
    escPressed = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &escape);
  });
  pauses.start(0);
  control<QPushButton>("Command3")->click();
  pauses.stop();
  unsetenv("WINE_STAND_IN_RULES");
  unsetenv("NORVEL_WINE_TIMEOUT");
  EXPECT_TRUE(escPressed);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->values().runInProgress);
  ASSERT_EQ(messages.size(), 2) << messages.join("\n").toStdString();
  EXPECT_EQ(messages[0], "确要卸载文件传输系统客户软件吗？");
  EXPECT_TRUE(messages[1].startsWith("卸载失败：")) << messages[1].toStdString();
  EXPECT_EQ(processesInPrefix(temp.path() / "prefix"), std::vector<std::string>{});
}

// The window's buttons take their places from the same gate as the commands: a place on the way
// that other users may change is refused before anything is asked or written (no log, no folder,
// no login entry).
TEST_F(WindowRunTest, APlaceOtherUsersMayChangeIsRefusedBeforeAnythingIsWritten) {
  const std::filesystem::path shared = temp.path() / "prefix" / "drive_c" / "Shared";
  const std::filesystem::path autostart = temp.path() / "config" / "autostart";
  struct Case {
    const char* name;
    const char* button;
    std::filesystem::path openToAll;
    QString message;
  };
  const Case cases[] = {
      {"install into a shared folder", "Command1", shared,
       "\\Shared 可被其他用户修改，不能安装到这里。"},
      {"uninstall with a shared login entry folder", "Command3", autostart,
       "可被其他用户修改，不能在这里操作。"},
  };
  window->setText(SettingBox::InstallFolder, "c:\\Shared\\Installed");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(c.openToAll);
    std::filesystem::permissions(c.openToAll, std::filesystem::perms::all);
    SeenMessage seen;
    answerNextMessage(seen, "确定");
    control<QPushButton>(c.button)->click();
    EXPECT_TRUE(seen.text.contains(c.message)) << seen.text.toStdString();
    EXPECT_EQ(seen.title, "出错");
    EXPECT_FALSE(window->values().runInProgress);
    std::filesystem::permissions(c.openToAll, std::filesystem::perms::owner_all);
  }
  EXPECT_FALSE(std::filesystem::exists(shared / "Installed"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "state" / "norvel-setup"));
  EXPECT_TRUE(std::filesystem::is_empty(autostart));
}

// The run asks on its own thread; the question is a dialog of the window, answered there, and the
// answer reaches the run, which goes on: here to replace a folder that holds files of its own.
TEST_F(WindowRunTest, AQuestionOfTheRunIsAnsweredInTheWindow) {
  const std::filesystem::path foreign = temp.path() / "opt" / "norvel";
  test::writeFile(foreign / "notes.txt", "not from an installation");
  std::string folder = "z:" + foreign.string();
  std::replace(folder.begin(), folder.end(), '/', '\\');
  window->setText(SettingBox::InstallFolder, folder);
  install([] {});  // answers the question with its first button, 是
  const std::string logged = installLogs();
  const auto asked = logged.find("是否继续？");
  ASSERT_NE(asked, std::string::npos) << logged;
  // The answer reached the run, which went on to the copy.
  const auto yes = logged.find("answer: yes", asked);
  EXPECT_NE(yes, std::string::npos) << logged;
  EXPECT_NE(logged.find("stage: copy package", yes), std::string::npos) << logged;
}

// A window on a drive prefix that is not there makes it only for a run that goes ahead: a
// refused folder, a refused setting and a "no" to the question leave it not there, and c: is
// offered empty meanwhile.
TEST_F(WindowRunTest, OnlyARunThatGoesAheadMakesTheDrivePrefix) {
  const std::filesystem::path nowhere = temp.path() / "nowhere";
  const std::filesystem::path prefix = nowhere / "prefix";
  const std::filesystem::path foreign = temp.path() / "opt" / "norvel";
  test::writeFile(foreign / "notes.txt", "not from an installation");
  window = std::make_unique<Form1>(prefix, (temp.path() / "setup").string());
  window->show();
  chooseDrive("c:");
  EXPECT_EQ(text1(), "c:\\");
  EXPECT_EQ(folderLines(), (QStringList{"c:\\"}));

  struct Case {
    const char* name;
    const char* folder;
    const char* serverIp;
    const char* answer;
    QString message;
  };
  const std::string foreignFolder = "z:" + foreign.string();
  const Case cases[] = {
      {"protected folder", "z:\\etc\\norvel", "192.168.1.10", "确定",
       "不能安装到文件夹 z:\\etc\\norvel，请选择其他文件夹。"},
      {"refused setting", "c:\\Installed", "", "确定", "请输入服务器IP地址。"},
      {"no to the question", foreignFolder.c_str(), "192.168.1.10", "否", "是否继续？"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = c.folder;
    std::replace(folder.begin(), folder.end(), '/', '\\');
    window->setText(SettingBox::InstallFolder, folder);
    window->setText(SettingBox::ClientServerAddress, c.serverIp);
    SeenMessage seen;
    answerNextMessage(seen, QString::fromUtf8(c.answer));
    control<QPushButton>("Command1")->click();
    EXPECT_TRUE(seen.text.contains(c.message)) << seen.text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(nowhere));
  }
  EXPECT_EQ(test::readFile(foreign / "notes.txt"), "not from an installation");

  window->setText(SettingBox::InstallFolder, "c:\\Installed");
  window->setText(SettingBox::ClientServerAddress, "192.168.1.10");
  install([] {});
  EXPECT_TRUE(std::filesystem::exists(prefix / "drive_c" / "Installed" / "part3" / "f9"));
}

// True once the program runs in the process and has its own handler for the signal (the window
// program's window has been made: the window notes stop signals itself).
bool catchesSignal(pid_t process, const std::string& program, int signal) {
  const std::string folder = "/proc/" + std::to_string(process);
  std::error_code error;
  if (std::filesystem::read_symlink(folder + "/exe", error).filename() != program) return false;
  std::ifstream status(folder + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    }
  }
  return false;
}

// The window program refused by the lock of another run makes no drive prefix: by the time its
// window is made and its refusal shown, the prefix it was given is still not there; a stop signal
// then ends it.
TEST(WindowProgram, RefusedByAnotherRunItMakesNoDrivePrefixAndEndsOnAStopSignal) {
  TempFolder temp;
  const std::filesystem::path runtime = temp.path() / "runtime";
  const std::filesystem::path nowhere = temp.path() / "nowhere";
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(temp.path() / "package" / "客户机");
  InstanceLock other(runtime / ("norvel-setup-" + std::to_string(::getuid()) + ".lock"));
  ASSERT_TRUE(other.acquire());
  const char* path = std::getenv("PATH");
  const pid_t child = test::startProgram(
      {.arguments = {(test::setupExecutable().parent_path() / "norvel-setup-window").string(),
                     "--package", (temp.path() / "package").string()},
       .environment = {std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"),
                       "HOME=" + temp.path().string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                       "XDG_STATE_HOME=" + (temp.path() / "state").string(),
                       "QT_QPA_PLATFORM=offscreen", "WINE=" + wineStandIn().string(),
                       "WINEPREFIX=" + (nowhere / "prefix").string()},
       .input = "/dev/null",
       .output = temp.path() / "stdout",
       .errors = temp.path() / "stderr",
       .folder = temp.path(),
       .timeLimitSeconds = 120});
  bool windowMade = false;
  for (int i = 0; i < 6000 && !(windowMade = catchesSignal(child, "norvel-setup-window", SIGTERM));
       ++i)
    ::usleep(10000);
  EXPECT_TRUE(windowMade) << test::readFile(temp.path() / "stderr");
  EXPECT_FALSE(std::filesystem::exists(nowhere));

  // A stop signal while the refusal is shown ends the program, with the signal in its status.
  ::kill(child, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 500 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
    ::usleep(10000);
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_NE(ended, 0) << "still running 5 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(WindowTest, EveryControlThatTakesTheFocusShowsIt) {
  // As for someone who moves through the window with the keyboard.
  window->setAttribute(Qt::WA_KeyboardFocusChange);
  window->activateWindow();
  QApplication::setActiveWindow(window.get());
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    const QString name = widget->objectName();
    if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible() || !widget->isEnabled() ||
        name.isEmpty()) {
      continue;
    }
    SCOPED_TRACE(name.toStdString());
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    QApplication::processEvents();
    const QImage before = widget->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(widget->hasFocus());
    const QImage focused = widget->grab().toImage();
    EXPECT_NE(focused, before);
    // The lists draw no focus of their own that one would see: they get a highlight frame.
    if (name == "Drive1" || name == "Dir1") {
      const QColor highlight = QApplication::palette().color(QPalette::Highlight);
      for (const QPoint& edge : {QPoint(0, focused.height() / 2), QPoint(focused.width() / 2, 0)}) {
        EXPECT_EQ(focused.pixelColor(edge), highlight);
        EXPECT_NE(before.pixelColor(edge), highlight);
      }
    }
  }
}

// The background the window shows is the carried picture's pixels, decoded at build time.
TEST(WindowPreparation, TheBackgroundIsTheCarriedPicture) {
  beginPreparingWindow();
  finishPreparingWindow();
  const QImage shown = windowBackground();
  EXPECT_EQ(shown.size(), QSize(465, 341));
  EXPECT_EQ(shown, readCarriedPicture(QStringLiteral(":/norvel/background.jpg"), "jpeg")
                       .convertToFormat(QImage::Format_RGB32));
}

// Without a session bus of the user's, none is started for the window; one that is there is used.
TEST(NoSessionBusLaunch, RefusesABusOnlyWhenTheUserHasNone) {
  TempFolder temp;
  const std::string withSocket = (temp.path() / "with").string();
  const std::string withFile = (temp.path() / "file").string();
  std::filesystem::create_directories(withSocket);
  std::filesystem::create_directories(withFile);
  std::ofstream(withFile + "/bus") << "not a socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = withSocket + "/bus";
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* name;
    const char* busAddress;  // nullptr: unset
    const char* runtimeDir;  // nullptr: unset
    const char* whileAlive;  // nullptr: unset
  };
  const Case cases[] = {
      {"a named bus", "unix:path=/run/user/1000/bus", nullptr, "unix:path=/run/user/1000/bus"},
      {"the user's socket", nullptr, withSocket.c_str(), nullptr},
      {"no bus at all", nullptr, nullptr, kRefusedBusAddress},
      {"an empty runtime folder", nullptr, temp.path().c_str(), kRefusedBusAddress},
      {"a file that is no socket", nullptr, withFile.c_str(), kRefusedBusAddress},
  };
  auto setOrUnset = [](const char* name, const char* value) {
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  };
  auto text = [](const char* v) -> std::optional<std::string> {
    return v == nullptr ? std::nullopt : std::optional<std::string>(v);
  };
  auto value = [&](const char* name) { return text(std::getenv(name)); };
  const std::optional<std::string> savedBus = value("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> savedRuntime = value("XDG_RUNTIME_DIR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setOrUnset("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
    setOrUnset("XDG_RUNTIME_DIR", c.runtimeDir);
    {
      NoSessionBusLaunch guard;
      EXPECT_EQ(value("DBUS_SESSION_BUS_ADDRESS"), text(c.whileAlive));
    }
    // Afterwards the environment is as it was.
    EXPECT_EQ(value("DBUS_SESSION_BUS_ADDRESS"), text(c.busAddress));
  }
  ::close(listener);
  setOrUnset("DBUS_SESSION_BUS_ADDRESS", savedBus ? savedBus->c_str() : nullptr);
  setOrUnset("XDG_RUNTIME_DIR", savedRuntime ? savedRuntime->c_str() : nullptr);
}

TEST(QtMessageBox, ShowsTheButtonsOfTheCodeAndGivesTheAnswer) {
  application();
  struct Case {
    MessageButtons code;
    const char* press;
    MessageAnswer answer;
    const char* buttons;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {MessageButtons::OkOnly, "确定", MessageAnswer::Ok, "确定", QMessageBox::NoIcon},
      {MessageButtons::YesNo, "是", MessageAnswer::Yes, "是|否", QMessageBox::NoIcon},
      {MessageButtons::YesNo, "否", MessageAnswer::No, "是|否", QMessageBox::NoIcon},
      {MessageButtons::OkCritical, "确定", MessageAnswer::Ok, "确定", QMessageBox::Critical},
      {MessageButtons::YesNo, "Enter", MessageAnswer::Yes, "是|否", QMessageBox::NoIcon},
      {MessageButtons::YesNo, "Esc", MessageAnswer::No, "是|否", QMessageBox::NoIcon},
      {MessageButtons::YesNoDefaultNo, "Enter", MessageAnswer::No, "是|否", QMessageBox::Warning},
      {MessageButtons::YesNoDefaultNo, "Esc", MessageAnswer::No, "是|否", QMessageBox::Warning},
      {MessageButtons::YesNoDefaultNo, "是", MessageAnswer::Yes, "是|否", QMessageBox::Warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.code)) + " " + c.press);
    SeenMessage seen;
    answerNextMessage(seen, QString::fromUtf8(c.press));
    QtMessageBox messages;
    EXPECT_EQ(messages.show("确要卸载文件传输系统客户软件吗？", c.code, "提示"), c.answer);
    EXPECT_EQ(seen.title, "提示");
    EXPECT_EQ(seen.text, "确要卸载文件传输系统客户软件吗？");
    EXPECT_EQ(seen.buttons, QString::fromUtf8(c.buttons));
    EXPECT_EQ(seen.icon, c.icon);
  }
}

// Asked from another thread, the dialog is shown on the window's thread, which goes on handling
// its events; the asking thread waits and gets the answer given there.
TEST(QtMessageBox, AQuestionFromAnotherThreadIsAnsweredOnTheWindowsThread) {
  application();
  QWidget parent;
  QtMessageBox messages(&parent);
  SeenMessage seen;
  answerNextMessage(seen, QString::fromUtf8("否"));
  std::atomic<bool> answered{false};
  MessageAnswer answer = MessageAnswer::Ok;
  QThread* shownOn = nullptr;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shownOn = box->thread();
      EXPECT_EQ(box->parentWidget(), &parent);
    }
  });
  look.start(0);
  std::thread asking([&] {
    answer = messages.show("是否继续？", MessageButtons::YesNoDefaultNo, "提示");
    answered = true;
  });
  for (int i = 0; i < 500 && !answered; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  asking.join();
  look.stop();
  EXPECT_EQ(answer, MessageAnswer::No);
  EXPECT_EQ(seen.text, "是否继续？");
  EXPECT_EQ(shownOn, QApplication::instance()->thread());
}

// A run's values reach the window's thread in order, however fast they come: what came before
// the window took them is handed over in one event, the last value of each kind kept, and the
// focus moved after what was shown before it.
TEST(QueuedFrontEnd, HandsTheRunsValuesOverTogetherAndInOrder) {
  application();
  RecordingMessageBox messages;
  struct CountingForm : MemoryForm {
    using MemoryForm::MemoryForm;
    void setProgressValue(double value) override {
      ++values;
      MemoryForm::setProgressValue(value);
    }
    int values = 0;
  } shown{messages};
  QObject window;
  QueuedFrontEnd queued(shown, &window);
  std::thread run([&] {
    queued.setProgressMaximum(1001);
    queued.setProgressMinimum(1);
    for (int value = 1; value <= 1001; ++value) {
      queued.setProgressValue(value);
      queued.setStatusText("file " + std::to_string(value));
    }
    queued.focusBox(SettingBox::ClientServerPort);
  });
  run.join();
  EXPECT_EQ(shown.values, 0);  // nothing is shown on the run's thread
  QApplication::processEvents();
  EXPECT_EQ(shown.values, 1);
  EXPECT_EQ(shown.progressValue(), 1001);
  EXPECT_EQ(shown.progressMaximum(), 1001);
  EXPECT_EQ(shown.progressMinimum(), 1);
  EXPECT_EQ(shown.statusText(), "file 1001");
  EXPECT_EQ(shown.focusedBox(), SettingBox::ClientServerPort);
}

// A question of the run on its own thread is asked of the window's front end on the window's
// thread, after what the run showed before it, and the run goes on with the answer given there.
TEST(QueuedFrontEnd, AsksTheWindowAfterWhatWasShownAndGivesTheRunTheAnswer) {
  application();
  struct StatusAtQuestion : RecordingMessageBox {
    MessageAnswer show(const MessageText& text, MessageButtons buttons,
                       const std::string& caption) override {
      status = form->statusText();
      thread = QThread::currentThread();
      return RecordingMessageBox::show(text, buttons, caption);
    }
    const MemoryForm* form = nullptr;
    std::string status;
    QThread* thread = nullptr;
  } messages;
  messages.queueAnswers({MessageAnswer::No});
  MemoryForm shown(messages);
  messages.form = &shown;
  QObject window;
  QueuedFrontEnd queued(shown, &window);
  std::atomic<bool> answered{false};
  MessageAnswer answer = MessageAnswer::Yes;
  std::thread run([&] {
    queued.setStatusText("c:\\pkg\\a.txt");
    answer = queued.show(std::string("是否继续？"), MessageButtons::YesNo, kCaptionNotice);
    answered = true;
  });
  while (!answered) QApplication::processEvents(QEventLoop::AllEvents, 10);
  run.join();
  EXPECT_EQ(answer, MessageAnswer::No);
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"是否继续？"});
  EXPECT_EQ(messages.status, "c:\\pkg\\a.txt");
  EXPECT_EQ(messages.thread, QApplication::instance()->thread());
}

// The person at the window typed the password: the dialog shows it, unmasked.
TEST(QtMessageBox, ShowsASecretAsTyped) {
  application();
  SeenMessage seen;
  answerNextMessage(seen, QString::fromUtf8("确定"));
  MessageText text("及密码“");
  text.appendSecret("Pa55 word").append("”");
  QtMessageBox messages;
  messages.show(text, MessageButtons::OkOnly, "提示");
  EXPECT_EQ(seen.text, QString::fromUtf8("及密码“Pa55 word”"));
}

}  // namespace
}  // namespace norvel
