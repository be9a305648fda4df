#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/display_check.h"
#include "app/qt/form1.h"
#include "app/qt/qt_message_box.h"
#include "app/qt/session_bus.h"
#include "app/qt/window_preparation.h"
#include "cli/command_line.h"
#include "cli/unattended.h"
#include "install/startup.h"
#include "platform/drive_map.h"
#include "platform/file_system.h"
#include "platform/instance_lock.h"
#include "platform/program_folder.h"
#include "platform/stop_signals.h"
#include "platform/system_reason.h"

namespace {

constexpr int kStartupWatchInterval = 100;  // milliseconds

// noBusLaunch is ended once the controls are made.
int runWindow(int argc, char** argv, const norvel::CliOptions& options,
              std::optional<norvel::NoSessionBusLaunch>& noBusLaunch) {
  QApplication application(argc, argv);
  norvel::QtMessageBox messages;

  // The drive prefix is only read here: a run makes it once it goes ahead.
  const std::filesystem::path prefix = norvel::DriveMap::defaultPrefix();
  const norvel::DriveMap drives(prefix);
  norvel::InstanceLock lock;
  std::optional<std::string> lockRefusal = norvel::takeInstanceLock(lock);
  std::error_code error;
  const std::filesystem::path workingFolder = std::filesystem::current_path(error);
  const std::string packageFolder =
      norvel::choosePackageFolder(norvel::programFolder(), options.package, workingFolder);
  norvel::LinuxFileSystem files(drives);
  norvel::StartupServices startup{messages, files, std::move(lockRefusal), workingFolder,
                                  packageFolder};
  // What start-up reads (SF.txt, the package folders, perhaps on a medium just inserted) is read
  // beside the making of the window: the window's thread only fills its controls from it.
  norvel::StartupReading reading;
  QEventLoop untilRead;
  // Set before the loop is told to end: an end told while another loop runs (the first folders')
  // finds this loop not yet started, and it is then not started at all.
  std::atomic<bool> read{false};
  std::thread reader;
  if (!startup.lockRefusal) {
    reader = std::thread([&] {
      reading = norvel::readStartup(startup);
      read = true;
      QMetaObject::invokeMethod(
          &untilRead, [&untilRead] { untilRead.quit(); }, Qt::QueuedConnection);
    });
  }

  // However the window's making ends, the reading is waited for.
  struct Joined {
    std::thread& thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } joined{reader};

  norvel::Form1 window(prefix, packageFolder, norvel::Form1::FirstFolders::Later);
  // A stop signal while start-up waits or shows a message ends the program: the window's own
  // watch can only end the application's event loop, which start-up has not entered yet.
  QTimer startupWatch;
  QObject::connect(&startupWatch, &QTimer::timeout, [] {
    if (norvel::stopSignalCaught() != 0) QCoreApplication::exit(1);
  });
  startupWatch.start(kStartupWatchInterval);
  // The window's events are handled while the first folder lists and start-up's reading are read
  // beside it; both are done before the environment changes back below (the reading may look at
  // it, as the character set conversion does).
  window.readFirstFolders(workingFolder);
  if (reader.joinable()) {
    if (!read) untilRead.exec();
    reader.join();
  }
  noBusLaunch.reset();  // the controls are made: the accessibility support has asked for its bus
  const bool started = norvel::stopSignalCaught() == 0 &&
                       norvel::fillFromStartup(window, window.values(), startup, reading);
  startupWatch.stop();
  if (norvel::stopSignalCaught() != 0) return norvel::kExitBySignal + norvel::stopSignalCaught();
  if (!started) return 1;
  window.showCentred();
  return application.exec();
}

}  // namespace

// The window program. The program norvel-setup starts it with --package <folder>; started with a
// command, it runs the command as norvel-setup does.
int main(int argc, char** argv) {
  norvel::keepSystemReasonsChinese();
  const std::optional<norvel::CliOptions> options = norvel::windowOptions(argc, argv);
  if (!options) return norvel::runCommandLine(argc, argv);
  if (!norvel::canOpenDisplay(norvel::DisplayEnvironment::ofThisProcess())) {
    std::fputs(norvel::kNoDisplay, stderr);
    return 1;
  }
  // Set before the second thread starts, which reads the environment too.
  std::optional<norvel::NoSessionBusLaunch> noBusLaunch(std::in_place);
  // What needs no display is begun on a second thread while the application connects to the
  // display. The window's constructor waits for it, before the environment changes again.
  norvel::beginPreparingWindow();
  // Qt is given the program's name alone: the window's options are read above.
  int qtArgc = 1;
  return runWindow(qtArgc, argv, *options, noBusLaunch);
}
