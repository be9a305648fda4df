#include "app/qt/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <cmath>
#include <exception>
#include <string_view>
#include <thread>

#include "app/model/window_handlers.h"
#include "app/qt/folder_list.h"
#include "app/qt/form1_layout.h"
#include "app/qt/qt_versions.h"
#include "app/qt/window_preparation.h"
#include "gate/installation_gate.h"
#include "install/run.h"
#include "platform/failure.h"
#include "system/uninstall.h"

namespace norvel {

namespace {

constexpr const char kCaption[] = "Norvel文件传输系统安装程序";
constexpr const char kDriveUnreadable[] = "无法访问驱动器 ";
constexpr const char kFolderUnreadable[] = "无法打开文件夹 ";
constexpr const char kSentenceEnd[] = "。";

constexpr int kClientWidth = 465;
constexpr int kClientHeight = 338;
// How often the window looks for a stop signal while it waits for the user.
constexpr std::chrono::milliseconds kStopWatchInterval{100};

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// The look the window adds to its style: a password box masks with "*" whatever the style's own
// mask character, and the drive and folder lists show the keyboard focus with a frame in the
// highlight colour, as the other controls show it in their own way.
class FormStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox) drawFocusFrame(option, painter);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_ShapedFrame) drawFocusFrame(option, painter);
  }

 private:
  static void drawFocusFrame(const QStyleOption* option, QPainter* painter) {
    if (!(option->state & State_HasFocus)) return;
    painter->save();
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
    painter->restore();
  }
};

// Enter and the keypad's Enter press the focused button, as Space does.
class EnterClicksButton : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != 0) return false;
    if (!key->isAutoRepeat()) static_cast<QAbstractButton*>(watched)->click();
    return true;
  }
};

// A folder picture of the style's own, read straight from Qt's resources: asking the style walks
// the whole icon theme first, thousands of file look-ups at every start. The list draws them at
// 16 pixels (32 on a screen of double density). The style is asked only when its pictures are not
// there.
QIcon folderIcon(QStyle* style, QStyle::StandardPixmap standard, const char* name) {
  const QString base =
      QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + QString::fromLatin1(name);
  if (!QFile::exists(base + QStringLiteral("-16.png"))) return style->standardIcon(standard);
  QIcon icon;
  for (const char* size : {"-16.png", "-32.png"}) {
    icon.addPixmap(QPixmap::fromImage(readCarriedPicture(base + QString::fromLatin1(size), "png")));
  }
  return icon;
}

int index(auto e) {
  return static_cast<int>(e);
}

}  // namespace

Form1::Form1(std::filesystem::path prefix, std::string programFolder, FirstFolders first,
             QWidget* parent)
    : QDialog(parent),
      prefix_(std::move(prefix)),
      programFolder_(std::move(programFolder)),
      drives_(prefix_),
      folders_(drives_),
      messages_(this),
      style_(new FormStyle) {
  useWindowResources();
  style_->setParent(this);
  lateRedraw_ = new QTimer(this);
  lateRedraw_->setSingleShot(true);
  lateRedraw_->setInterval(kHumanPace);
  connect(lateRedraw_, &QTimer::timeout, this, &Form1::showProgress);
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowIcon(
      QIcon(QPixmap::fromImage(readCarriedPicture(QStringLiteral(":/norvel/icon.png"), "png"))));
  // A tool window stays out of the task bar; the hints leave only the title and the close box.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  background_ = QPixmap::fromImage(windowBackground());
  finishPreparingWindow();
  // Set once here, the font reaches every control as it is made, without a change to each.
  setFont(windowFont());

  createControls();
  setInitialStates(*this);
  showProgress();
  connectHandlers();

  if (first == FirstFolders::WhenMade) {
    std::error_code error;
    folders_.start(std::filesystem::current_path(error));
    driveNames_ = drives_.drives();
  }
  showFolders();

  stopWatch_ = new QTimer(this);
  connect(stopWatch_, &QTimer::timeout, this, [this] {
    if (stopSignalCaught() != 0) endProgram();
  });
  stopWatch_->start(kStopWatchInterval);
}

Form1::~Form1() = default;

// The controls as the layout table makes them; the window keeps those it works with.
void Form1::createControls() {
  const Form1Controls controls =
      makeForm1Controls(this, [](QWidget* parent) { return new FolderList(parent); });
  const auto control = [&controls](std::string_view name) {
    for (std::size_t i = 0; i < kForm1ControlCount; ++i)
      if (name == kForm1Layout[i].name) return controls[i];
    return static_cast<QWidget*>(nullptr);
  };
  serverKindOption_ = static_cast<QRadioButton*>(control("Option1"));
  clientKindOption_ = static_cast<QRadioButton*>(control("Option2"));
  driveList_ = static_cast<QComboBox*>(control("Drive1"));
  folderList_ = static_cast<FolderList*>(control("Dir1"));
  serverGroup_ = static_cast<QGroupBox*>(control(kServerGroupName));
  clientGroup_ = static_cast<QGroupBox*>(control(kClientGroupName));
  for (const SettingRow& row : kSettingRows)
    settingBoxes_[index(row.box)] = static_cast<QLineEdit*>(control(row.objectName));
  buttons_[index(Button::Start)] = static_cast<QPushButton*>(control("Command1"));
  buttons_[index(Button::Close)] = static_cast<QPushButton*>(control("Command2"));
  buttons_[index(Button::Uninstall)] = static_cast<QPushButton*>(control("Command3"));
  startAtLoginBoxes_[index(CheckBox::ServerStartAtLogin)] =
      static_cast<QCheckBox*>(control("Check1"));
  startAtLoginBoxes_[index(CheckBox::ClientStartAtLogin)] =
      static_cast<QCheckBox*>(control("Check2"));
  statusLine_ = static_cast<QLabel*>(control("Label9"));
  progressBar_ = static_cast<QProgressBar*>(control("ProgressBar1"));

  driveList_->setStyle(style_);
  folderList_->setStyle(style_);
  settingBoxes_[index(SettingBox::Password)]->setStyle(style_);
  // Looked up once, not for every line of the list.
  closedFolderIcon_ = folderIcon(style(), QStyle::SP_DirClosedIcon, "dirclosed");
  openFolderIcon_ = folderIcon(style(), QStyle::SP_DirOpenIcon, "diropen");
}

void Form1::connectHandlers() {
  // No button is a default button (Enter in a text box presses nothing), but Enter presses the
  // button that has the focus.
  auto* enterClicks = new EnterClicksButton(this);
  for (QPushButton* button : buttons_) {
    button->setAutoDefault(false);
    button->installEventFilter(enterClicks);
  }
  connect(serverKindOption_, &QRadioButton::clicked, this,
          [this] { onServerOptionClick(*this, values_); });
  connect(clientKindOption_, &QRadioButton::clicked, this,
          [this] { onClientOptionClick(*this, values_); });
  connect(driveList_, qOverload<int>(&QComboBox::activated), this, &Form1::chooseDrive);
  connect(folderList_, &FolderList::openRequested, this, &Form1::openFolder);
  connect(buttons_[index(Button::Start)], &QPushButton::clicked, this, &Form1::startInstallation);
  connect(buttons_[index(Button::Close)], &QPushButton::clicked, this, &Form1::endProgram);
  connect(buttons_[index(Button::Uninstall)], &QPushButton::clicked, this, &Form1::uninstall);
}

void Form1::showCentred() {
  if (QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
}

// Only the exposed part: a progress redraw exposes a strip, and a whole-window blit would be
// split across the toolkit's worker threads, a hand-over per redraw that costs more than the blit.
void Form1::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect exposed = event->rect();
  painter.drawPixmap(exposed, background_, exposed);
}

void Form1::closeEvent(QCloseEvent* event) {
  // During a run the window stays until the run has stopped at its next pause.
  if (values_.runInProgress) {
    event->ignore();
  } else {
    event->accept();
  }
  endProgram();
}

// Escape does not close the idle window: only the close button and the close box do. During an
// installation it ends the program as the close box does, stopping a Wine call the run waits for.
// During an uninstall it does nothing: the uninstall goes to its end and the window stays.
void Form1::reject() {
  if (values_.runInProgress && escapeEndsWork_) endProgram();
}

void Form1::endProgram() {
  pump_.requestEnd();
  if (values_.runInProgress) return;
  hide();
  quitApplication();
}

void Form1::startInstallation() {
  if (values_.runInProgress) return;
  const RunSettings settings = takeSettings(*this, values_);
  runBeside(EscapeEndsWork::Yes, [this, &settings] {
    const RunSurroundings surroundings = runSurroundings();
    // The places are judged by the gate before the run opens its log, as the command's install
    // judges them: a refused installation writes nothing anywhere.
    if (auto refusal = installRefusal(surroundings, settings.trimmed(SettingBox::InstallFolder))) {
      queued_.show(*refusal, MessageButtons::OkCritical, kCaptionError);
      return;
    }
    RunEnvironment environment(surroundings, pump_);
    RunInstallation(settings, queued_, environment.services());
  });
  showProgress();
  if (pump_.endRequested()) endProgram();
}

void Form1::uninstall() {
  if (values_.runInProgress) return;
  runBeside(EscapeEndsWork::No, [this] {
    const RunSurroundings surroundings = runSurroundings();
    if (auto refusal = startEntriesRefusal(surroundings)) {
      queued_.show(*refusal, MessageButtons::OkCritical, kCaptionError);
      return;
    }
    RunEnvironment environment(surroundings, pump_);
    uninstallClient(queued_, autostartPlaces(surroundings), environment.wine(), pump_,
                    environment.log());
  });
  if (pump_.endRequested()) endProgram();
}

// The window's thread only shows: it goes on handling its events in a loop of its own until the
// work's thread says it is done, so the window answers whatever the disk or Wine make the work
// wait for. A stop or the close box during the work only marks the end (endProgram), which the
// work sees at its next pause.
void Form1::runBeside(EscapeEndsWork escape, const std::function<void()>& work) {
  values_.runInProgress = true;
  escapeEndsWork_ = escape == EscapeEndsWork::Yes;
  pump_.startRun();
  QEventLoop untilDone;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        &untilDone, [&untilDone] { untilDone.quit(); }, Qt::QueuedConnection);
  });
  untilDone.exec();
  worker.join();
  values_.runInProgress = false;
  if (failure) std::rethrow_exception(failure);
}

RunSurroundings Form1::runSurroundings() const {
  RunSurroundings surroundings = RunSurroundings::ofThisProcess();
  surroundings.prefix = prefix_;
  surroundings.programFolder = programFolder_;
  // Without a writable log folder the run and the uninstall still work; they log to memory.
  surroundings.logInMemoryWhenUnusable = true;
  return surroundings;
}

void Form1::chooseDrive(int row) {
  const std::string drive = driveList_->itemText(row).toStdString();
  if (values_.runInProgress || drive == folders_.drive()) {
    driveList_->setCurrentIndex(driveList_->findText(qs(folders_.drive())));
    return;
  }
  try {
    changeFolders([&drive](FolderPicker& folders) { folders.changeDrive(drive); });
  } catch (const Failure&) {
    driveList_->setCurrentIndex(driveList_->findText(qs(folders_.drive())));
    messages_.show(kDriveUnreadable + drive + kSentenceEnd, MessageButtons::OkOnly, kCaptionError);
  }
}

void Form1::openFolder(int row) {
  if (values_.runInProgress || row < 0 || row >= static_cast<int>(folders_.lines().size())) return;
  const FolderLine line = folders_.lines()[row];
  if (line.folder == folders_.currentFolder()) return;
  try {
    changeFolders([&line](FolderPicker& folders) { folders.open(line.folder); });
  } catch (const Failure&) {
    messages_.show(kFolderUnreadable + line.name + kSentenceEnd, MessageButtons::OkOnly,
                   kCaptionError);
  }
}

void Form1::readFirstFolders(const std::filesystem::path& nativeFolder) {
  readFolders([&nativeFolder](FolderPicker& folders) { folders.start(nativeFolder); });
}

// The folders are read beside the window, as a run works: a folder of a slow or hanging disk (a
// network share) leaves the window answering. The lists change only when the reading is done,
// and not at all when it fails.
void Form1::changeFolders(const std::function<void(FolderPicker&)>& change) {
  setText(SettingBox::InstallFolder, readFolders(change));
  if (pump_.endRequested()) endProgram();
}

std::string Form1::readFolders(const std::function<void(FolderPicker&)>& change) {
  FolderPicker changed = folders_;
  std::vector<std::string> drives;
  std::string currentPath;
  runBeside(EscapeEndsWork::No, [&] {
    change(changed);
    drives = drives_.drives();
    currentPath = changed.currentPath();
  });
  folders_ = std::move(changed);
  driveNames_ = std::move(drives);
  showFolders();
  return currentPath;
}

void Form1::showFolders() {
  driveList_->clear();
  for (const std::string& drive : driveNames_) driveList_->addItem(qs(drive));
  driveList_->setCurrentIndex(driveList_->findText(qs(folders_.drive())));

  folderList_->clear();
  int currentRow = -1;
  for (const FolderLine& line : folders_.lines()) {
    auto* item = new QListWidgetItem(line.open ? openFolderIcon_ : closedFolderIcon_, qs(line.name),
                                     folderList_);
    item->setData(FolderList::kIndentRole, line.indent);
    if (line.open) currentRow = folderList_->row(item);
  }
  folderList_->setCurrentRow(currentRow);
}

std::string Form1::text(SettingBox box) const {
  return settingBoxes_[index(box)]->text().toStdString();
}

void Form1::setText(SettingBox box, const std::string& text) {
  settingBoxes_[index(box)]->setText(qs(text));
}

void Form1::focusBox(SettingBox box) {
  settingBoxes_[index(box)]->setFocus(Qt::OtherFocusReason);
}

bool Form1::isSelected(OptionButton option) const {
  return (option == OptionButton::ServerKind ? serverKindOption_ : clientKindOption_)->isChecked();
}

void Form1::select(OptionButton option) {
  (option == OptionButton::ServerKind ? serverKindOption_ : clientKindOption_)->setChecked(true);
}

bool Form1::isEnabled(OptionButton option) const {
  return (option == OptionButton::ServerKind ? serverKindOption_ : clientKindOption_)->isEnabled();
}

void Form1::setEnabled(OptionButton option, bool enabled) {
  (option == OptionButton::ServerKind ? serverKindOption_ : clientKindOption_)->setEnabled(enabled);
}

bool Form1::isEnabled(Button button) const {
  return buttons_[index(button)]->isEnabled();
}

void Form1::setEnabled(Button button, bool enabled) {
  buttons_[index(button)]->setEnabled(enabled);
}

CheckState Form1::checkState(CheckBox box) const {
  switch (startAtLoginBoxes_[index(box)]->checkState()) {
    case Qt::Checked:
      return CheckState::Checked;
    case Qt::PartiallyChecked:
      return CheckState::Greyed;
    default:
      return CheckState::Cleared;
  }
}

void Form1::setCheckState(CheckBox box, CheckState state) {
  QCheckBox* check = startAtLoginBoxes_[index(box)];
  check->setTristate(state == CheckState::Greyed);
  check->setCheckState(state == CheckState::Checked  ? Qt::Checked
                       : state == CheckState::Greyed ? Qt::PartiallyChecked
                                                     : Qt::Unchecked);
}

bool Form1::isVisible(Group group) const {
  return (group == Group::ServerSettings ? serverGroup_ : clientGroup_)->isVisibleTo(this);
}

void Form1::setVisible(Group group, bool visible) {
  (group == Group::ServerSettings ? serverGroup_ : clientGroup_)->setVisible(visible);
}

std::string Form1::statusText() const {
  return statusText_;
}

void Form1::setStatusText(const std::string& text) {
  statusText_ = text;
  showProgressWhenDue();
}

void Form1::setProgressMaximum(double value) {
  progressMaximum_ = value;
  showProgress();
}

void Form1::setProgressMinimum(double value) {
  progressMinimum_ = value;
  showProgress();
}

void Form1::setProgressValue(double value) {
  progressValue_ = value;
  showProgressWhenDue();
}

double Form1::progressValue() const {
  return progressValue_;
}

MessageAnswer Form1::show(const MessageText& text, MessageButtons buttons,
                          const std::string& caption) {
  return messages_.show(text, buttons, caption);
}

// The run sets the bar and the status line for every file; drawing each value would cost more than
// the copy itself. The window keeps every value and shows them at a human pace, and at once when
// the bar is full (the last file, and what the run shows after it).
void Form1::showProgressWhenDue() {
  if (redraws_.due() || progressValue_ >= progressMaximum_) {
    showProgress();
  } else if (!lateRedraw_->isActive()) {
    lateRedraw_->start();
  }
}

void Form1::showProgress() {
  const auto whole = [](double value) { return static_cast<int>(std::lround(value)); };
  progressBar_->setRange(whole(progressMinimum_), whole(progressMaximum_));
  progressBar_->setValue(
      std::clamp(whole(progressValue_), progressBar_->minimum(), progressBar_->maximum()));
  // The status line overlaps the bar's top row; its redraws repaint that row and make the bar
  // believe it is up to date, so the bar is told to redraw itself whole.
  progressBar_->update();
  statusLine_->setText(qs(statusText_));
  redraws_.mark();
}

}  // namespace norvel
