#pragma once

// The test doubles of the system services: plain in-memory implementations that record what the
// code under test asked for and answer from a script.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_pump.h"
#include "run/command_runner.h"
#include "run/message_box.h"
#include "run/run_environment.h"
#include "wine/wine.h"

namespace norvel {

// A message as it was shown, with the answer it got.
struct ShownMessage {
  std::string text;
  MessageButtons buttons = MessageButtons::OkOnly;
  std::string caption;
  MessageAnswer answer = MessageAnswer::Ok;
};

// Records every message and answers questions from a script (Yes unless told otherwise).
class RecordingMessageBox : public MessageBox {
 public:
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override;

  // Answers to give to the next questions (Yes and No), in order; when they run out, Yes.
  void queueAnswers(std::vector<MessageAnswer> answers) { answers_ = std::move(answers); }
  const std::vector<ShownMessage>& shown() const { return shown_; }
  std::vector<std::string> texts() const;
  void clear() { shown_.clear(); }

 private:
  std::vector<ShownMessage> shown_;
  std::vector<MessageAnswer> answers_;
};

// Records the commands with their command lines and answers that they ran.
class RecordingCommandRunner : public CommandRunner {
 public:
  CommandOutcome run(const Command& command, WindowStyle style) override;
  struct Started {
    Command command;
    std::string commandLine;
    WindowStyle windowStyle;
  };
  const std::vector<Started>& started() const { return started_; }
  std::vector<std::string> commandLines() const;

 private:
  std::vector<Started> started_;
};

// Records what would have been started; programs count as available when named in the set.
class RecordingLauncher : public ProcessLauncher {
 public:
  std::vector<std::string> programs;  // what available() finds
  bool display = false;
  struct Start {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
  };
  std::vector<Start> starts;

  bool available(const std::string& program) const override;
  bool hasDisplay() const override { return display; }
  void startDetached(const std::vector<std::string>& argv,
                     const std::vector<std::string>& extraEnvironment) override {
    starts.push_back({argv, extraEnvironment});
  }
};

// Stands in for the window's event pump. Tests hand it what "the user" does at a processing
// point: the callback gets the number of the point (1 for the first) and may call window
// handlers or end().
class ScriptedEventPump : public EventPump {
 public:
  ScriptedEventPump() = default;
  explicit ScriptedEventPump(std::function<void(int)> atPoint) : atPoint_(std::move(atPoint)) {}

  void processPendingEvents() override {
    ++calls_;
    if (atPoint_) atPoint_(calls_);
  }
  bool endRequested() const override { return ended_; }
  // Counted apart: how often a wait lets the window answer depends on the machine's speed.
  void keepAnswering() override { ++waits_; }
  void end() { ended_ = true; }
  int calls() const { return calls_; }
  int waits() const { return waits_; }

 private:
  std::function<void(int)> atPoint_;
  int calls_ = 0;
  int waits_ = 0;
  bool ended_ = false;
};

// Wine as the recording stand-in script tests/support/wine-stand-in/wine plays it: each call is
// appended to <prefix>/wine-stand-in.log and ends with the status WINE_STAND_IN_RULES chooses
// (see the script). No test but those labelled `wine` ever starts the real Wine.
std::filesystem::path wineStandIn();
WineLookup standInWine();
// The surroundings of a run in temporary folders: the recording stand-in for Wine, with the
// Chinese locale; the log stays in memory.
RunSurroundings standInSurroundings(const std::filesystem::path& prefix,
                                    const std::filesystem::path& autostartDir,
                                    const std::string& programFolder);
// What the stand-in keeps in a prefix, as Wine keeps its registry there: its registry file and
// its record of calls.
std::vector<std::filesystem::path> standInWineFiles(const std::filesystem::path& prefix);
// The processes that run in the prefix (WINEPREFIX=<prefix> in their environment) and have not
// ended, as "<pid> <command>": Wine's server and programs, or the stand-in's.
std::vector<std::string> processesInPrefix(const std::filesystem::path& prefix);

}  // namespace norvel
