#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "install/run.h"
#include "platform/drive_map.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/install_log.h"
#include "recording_services.h"
#include "run/form.h"
#include "run/message_box.h"
#include "run/run_environment.h"
#include "temp_folder.h"

namespace norvel::test {

// A whole installation run on real temporary folders: a drive prefix whose c: is a temporary
// folder, a package folder beside it, the in-memory window, and recording message box and
// launcher. Commands are carried out by the real runner (the removal really empties folders).
// A test replaces single services through environment (useFiles, useEvents, …).
struct RunFixture {
  RunFixture();

  TempFolder temp;
  std::filesystem::path prefix;
  std::filesystem::path package;  // the program folder holding 服务器 and 客户机
  RecordingMessageBox messages;
  RecordingLauncher launcher;
  ScriptedEventPump events;
  InstallLog log;
  RunEnvironment environment;  // Wine is the recording stand-in
  MemoryForm form;
  WindowValues window;

  const DriveMap& drives() const { return environment.drives(); }
  Wine& wine() { return environment.wine(); }
  RunServices& services() { return environment.services(); }

  // The native folder of drive c:.
  std::filesystem::path driveC() const { return prefix / "drive_c"; }
  // The client package folder and the server package folder.
  std::filesystem::path clientPackage() const;
  std::filesystem::path serverPackage() const;

  // Puts the demo package's client database (date/unitlib.mdb) into the client package, as a
  // real package has it; without it the database stage records its steps as failed.
  void addClientDatabase();
  // The same for the server package's database (date/serverfile.mdb).
  void addServerDatabase();

  // Fills the boxes of both kinds with valid settings.
  void fillValidSettings();
  // Switches the window's kind the way the option buttons do.
  void chooseServer();

  // Runs an installation with the window's settings, as a click on the start button does.
  RunResult run() { return RunInstallation(takeSettings(form, window), form, services()); }
  // The log's lines joined by line feeds.
  std::string logText() const;
};

// Runs the environment on another file system while it lives, then on the one before.
class FilesReplaced {
 public:
  FilesReplaced(RunEnvironment& environment, FileSystem& files)
      : environment_(environment), previous_(environment.files()) {
    environment.useFiles(files);
  }
  ~FilesReplaced() { environment_.useFiles(previous_); }
  FilesReplaced(const FilesReplaced&) = delete;
  FilesReplaced& operator=(const FilesReplaced&) = delete;

 private:
  RunEnvironment& environment_;
  FileSystem& previous_;
};

}  // namespace norvel::test
