#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/model/folder_picker.h"
#include "app/qt/qt_event_pump.h"
#include "app/qt/qt_message_box.h"
#include "app/qt/queued_front_end.h"
#include "platform/drive_map.h"
#include "platform/stop_signals.h"
#include "run/form.h"
#include "run/pacer.h"
#include "run/run_environment.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRect;
class QPushButton;
class QRadioButton;
class QStyle;
class QTimer;

namespace norvel {

class FolderList;

// The setup program's one window. Its controls carry their names as object names.
class Form1 : public QDialog, public Form {
  Q_OBJECT

 public:
  // When the folder lists are first read: as the window is made, or by readFirstFolders, beside
  // the window (the program's start, whose working folder may be on a medium just inserted).
  enum class FirstFolders { WhenMade, Later };

  // prefix: the drive prefix; programFolder: where the package folders are.
  Form1(std::filesystem::path prefix, std::string programFolder,
        FirstFolders first = FirstFolders::WhenMade, QWidget* parent = nullptr);
  ~Form1() override;

  // Reads the drives and the folder lists from the folder on a thread of its own, the window's
  // events handled meanwhile, and shows them. For a window made with FirstFolders::Later.
  void readFirstFolders(const std::filesystem::path& nativeFolder);

  using QDialog::isEnabled;
  using QDialog::isVisible;
  using QDialog::setEnabled;
  using QDialog::setVisible;
  using QDialog::show;

  WindowValues& values() { return values_; }
  // Shows the window in the middle of its screen.
  void showCentred();

  std::string text(SettingBox box) const override;
  void setText(SettingBox box, const std::string& text) override;
  void focusBox(SettingBox box) override;
  bool isSelected(OptionButton option) const override;
  void select(OptionButton option) override;
  bool isEnabled(OptionButton option) const override;
  void setEnabled(OptionButton option, bool enabled) override;
  bool isEnabled(Button button) const override;
  void setEnabled(Button button, bool enabled) override;
  CheckState checkState(CheckBox box) const override;
  void setCheckState(CheckBox box, CheckState state) override;
  bool isVisible(Group group) const override;
  void setVisible(Group group, bool visible) override;
  std::string statusText() const override;
  void setStatusText(const std::string& text) override;
  void setProgressMaximum(double value) override;
  void setProgressMinimum(double value) override;
  void setProgressValue(double value) override;
  double progressValue() const override;
  // A message of the run as a modal dialog over the window, on the window's thread.
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void createControls();
  void connectHandlers();

  void endProgram();
  void startInstallation();
  void uninstall();
  // Whether Escape during the work ends the program, as the close box does.
  enum class EscapeEndsWork { No, Yes };
  // Carries out the work on a thread of its own while the window goes on answering, and returns
  // when it is done; the handlers do nothing meanwhile. An exception of the work is thrown here.
  void runBeside(EscapeEndsWork escape, const std::function<void()>& work);
  // The run's surroundings from the environment, on the window's prefix and package folder.
  RunSurroundings runSurroundings() const;
  void chooseDrive(int index);
  void openFolder(int row);
  // Makes the change to a copy of the folder lists beside the window (runBeside), reads the drive
  // names and the new current folder's path there too, then shows the copy and puts the path into
  // the install folder box. Throws Failure, changing nothing, when the change does.
  void changeFolders(const std::function<void(FolderPicker&)>& change);
  // Makes the change to a copy of the folder lists on a thread of its own (the drives read
  // afresh), then shows the copy; gives its current folder in Windows form.
  std::string readFolders(const std::function<void(FolderPicker&)>& change);
  void showFolders();
  void showProgressWhenDue();
  void showProgress();

  std::filesystem::path prefix_;
  std::string programFolder_;
  DriveMap drives_;
  FolderPicker folders_;
  std::vector<std::string> driveNames_;  // as the drive list shows them
  WindowValues values_;
  bool escapeEndsWork_ = false;  // while work runs beside the window (runBeside)
  QtMessageBox messages_;
  QtEventPump pump_;
  QueuedFrontEnd queued_{*this, this};  // what a run on its own thread shows on the window
  QStyle* style_;
  QPixmap background_;
  QIcon closedFolderIcon_, openFolderIcon_;
  // What was last set on the bar and the status line (first by the table of initial states); the
  // controls show it at a human pace.
  double progressMinimum_ = 0, progressMaximum_ = 0, progressValue_ = 0;
  std::string statusText_;
  Pacer redraws_{kHumanPace};
  // Draws what was set between two due redraws, so that the last value is seen even when nothing
  // follows it (a Wine call that takes seconds after its status line was set).
  QTimer* lateRedraw_ = nullptr;
  // SIGTERM, SIGINT and SIGHUP end the program as the close box does; stopWatch_ looks for them.
  StopSignals stopSignals_;
  QTimer* stopWatch_ = nullptr;

  QRadioButton* serverKindOption_ = nullptr;
  QRadioButton* clientKindOption_ = nullptr;
  QComboBox* driveList_ = nullptr;
  FolderList* folderList_ = nullptr;
  QGroupBox* serverGroup_ = nullptr;
  QGroupBox* clientGroup_ = nullptr;
  QLineEdit* settingBoxes_[kSettingCount] = {};
  QPushButton* buttons_[3] = {};
  QCheckBox* startAtLoginBoxes_[2] = {};
  QLabel* statusLine_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
};

}  // namespace norvel
