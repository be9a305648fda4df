#pragma once

#include <filesystem>
#include <string>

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

// One stage's context on its own, over a real drive prefix in a temporary folder: messages are
// answered from a script, command lines are only recorded, the log stays in memory.
struct StageFixture {
  StageFixture();

  TempFolder temp;
  std::filesystem::path prefix;        // with drive_c and the drive links
  std::filesystem::path autostartDir;  // not created
  RecordingMessageBox messages;
  RecordingCommandRunner commands;
  ScriptedEventPump events;
  InstallLog log;
  RunEnvironment environment;  // Wine is the recording stand-in
  MemoryForm form;             // the front end: what the run shows
  RunSettings settings;        // what the run installs
  RunContext run;

  Wine& wine() { return environment.wine(); }

  // The native folder of drive c:.
  std::filesystem::path driveC() const { return prefix / "drive_c"; }
  // True when some log line holds the text.
  bool logMentions(const std::string& text) const;
};

}  // namespace norvel::test
