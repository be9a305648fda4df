#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_pump.h"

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
  enum class How { Exited, Signalled, TimedOut };
  How how = How::Exited;
  int status = 0;      // the exit status, or the signal's number
  std::string output;  // the end of what it wrote to standard output and error
  bool succeeded() const { return how == How::Exited && status == 0; }
  // "exit status 3", "ended by signal 9", "no answer within 120 s (stopped)".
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
// end while the event pump keeps the window answering (keepAnswering). When it has not ended within
// the timeout its whole process group is killed. Throws Failure when the program cannot be started.
ProgramExit runAndWait(const ProgramStart& start, EventPump& events);

}  // namespace norvel
