#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_pump.h"
#include "platform/file_descriptor.h"

namespace norvel {

// How the environment of a started program differs from the setup program's own.
struct EnvironmentChanges {
  std::vector<std::string> set;    // "NAME=value", replacing any value the name had
  std::vector<std::string> unset;  // names left out
};

// The setup program's environment with the changes applied, as "NAME=value" entries.
std::vector<std::string> changedEnvironment(const EnvironmentChanges& changes);

// The null-terminated pointer array exec takes, over the strings (which must outlive it).
std::vector<char*> execPointers(const std::vector<std::string>& strings);

// The executable file a program name stands for: the name itself when it holds a "/", else the
// first match in the folders of the PATH text (default "/usr/bin:/bin").
std::optional<std::filesystem::path> findProgram(const std::string& name, const char* pathVariable);

// How a program that was waited for ended.
struct ProgramExit {
  enum class How {
    Exited,
    Signalled,
    TimedOut,  // stopped at the time limit; status holds the limit in seconds
    Stopped,   // stopped because the setup program is ending (its window closed, or a signal)
  };
  How how = How::Exited;
  int status = 0;      // the exit status, the signal's number, or the time limit in seconds
  std::string output;  // the end of what it wrote to standard output and error
  bool succeeded() const { return how == How::Exited && status == 0; }
  // "exit status 3", "ended by signal 9", "no answer within 120 s (stopped)", "stopped: the
  // setup program is ending".
  std::string describe() const;
};

// What a program to be waited for gets.
struct ProgramStart {
  std::vector<std::string> arguments;  // arguments[0] is the program: a path, or a name on PATH
  EnvironmentChanges environment;
  std::filesystem::path workingFolder;  // empty: the setup program's own
  std::chrono::milliseconds timeout{120000};
};

// Starts the program in a process group of its own, never through a shell, and waits for it to
// end while the event pump keeps the window answering (keepAnswering). When it has not ended
// within the timeout, or the pump says the program is ending, its whole process group is killed.
// When the setup program dies first (killed outright), the program is killed too (SIGKILL as its
// parent's death signal).
// Throws Failure when the program cannot be started.
ProgramExit runAndWait(const ProgramStart& start, EventPump& events);

// A program that is asked one line at a time: started as runAndWait starts one (a process group
// of its own, never through a shell), its standard input and output on pipes, its standard error
// kept for the log. Whatever way it is left, the program does not outlive the object.
class ProgramConversation {
 public:
  // Throws Failure when the program cannot be started.
  explicit ProgramConversation(const ProgramStart& start);
  ~ProgramConversation();
  ProgramConversation(const ProgramConversation&) = delete;
  ProgramConversation& operator=(const ProgramConversation&) = delete;

  // Writes the line and a newline to its input. False when the program no longer reads it.
  bool send(const std::string& line);
  // The next line it writes, without its newline, waited for at most timeout with the window
  // answering. Nothing when none came: the program ended, or it was killed at the timeout or
  // because the setup program is ending; ended() tells which.
  std::optional<std::string> nextLine(std::chrono::milliseconds timeout, EventPump& events);
  // Closes its input, so that it ends, and waits for that at most timeout (then it is killed).
  ProgramExit finish(std::chrono::milliseconds timeout, EventPump& events);
  // How it ended, once nextLine gave nothing or finish returned; output holds the end of what it
  // wrote to standard error.
  const ProgramExit& ended() const { return exit_; }
  bool running() const { return child_ > 0; }

 private:
  void endWith(ProgramExit exit);
  // The first whole line it wrote and nobody took yet.
  std::optional<std::string> takeLine();
  // Adds what it wrote, waiting for something at most that long: the bytes read, 0 at the end of
  // its output, -1 when nothing came.
  ssize_t readAvailable(int waitMilliseconds);

  int child_ = -1;
  FileDescriptor input_;
  FileDescriptor output_;
  FileDescriptor errors_;
  std::string pending_;
  ProgramExit exit_{};
};

// Starts the program detached from the setup program (a session of its own, its streams on
// /dev/null) and returns at once; it is never waited for. Throws Failure when the program cannot
// be started.
void startDetached(const std::vector<std::string>& arguments,
                   const EnvironmentChanges& environment);

}  // namespace norvel
