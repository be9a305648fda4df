#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/display_check.h"
#include "app/qt/form1.h"
#include "app/qt/qt_message_box.h"
#include "app/qt/session_bus.h"
#include "app/qt/window_preparation.h"
#include "cli/command_line.h"
#include "install/startup.h"
#include "platform/drive_map.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/instance_lock.h"
#include "platform/program_folder.h"
#include "platform/system_reason.h"

namespace {

// noBusLaunch is ended once the controls are made.
int runWindow(int argc, char** argv, const norvel::CliOptions& options,
              std::optional<norvel::NoSessionBusLaunch>& noBusLaunch) {
  QApplication application(argc, argv);
  norvel::QtMessageBox messages;

  const std::filesystem::path prefix = norvel::DriveMap::defaultPrefix();
  const norvel::DriveMap drives(prefix);
  try {
    drives.ensureLayout();
  } catch (const norvel::Failure& failure) {
    messages.show(norvel::prefixUnusableMessage(prefix, failure.what()),
                  norvel::MessageButtons::OkCritical, norvel::kCaptionError);
    return 1;
  }

  norvel::InstanceLock lock;
  std::optional<std::string> lockRefusal = norvel::takeInstanceLock(lock);
  std::error_code error;
  const std::filesystem::path workingFolder = std::filesystem::current_path(error);
  const std::string packageFolder =
      norvel::choosePackageFolder(norvel::programFolder(), options.package, workingFolder);
  norvel::LinuxFileSystem files(drives);
  norvel::StartupServices startup{messages, files, std::move(lockRefusal), workingFolder,
                                  packageFolder};

  norvel::Form1 window(prefix, packageFolder);
  noBusLaunch.reset();  // the controls are made: the accessibility support has asked for its bus
  if (!norvel::runStartup(window, window.values(), startup)) return 1;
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
