#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace norvel::test {

// How a test starts a program in a child process. An empty path leaves the test's own stream or
// working folder to the child.
struct ProgramStart {
  std::vector<std::string> arguments{};    // the program's path first
  std::vector<std::string> environment{};  // the child's whole environment: nothing else is passed
  std::filesystem::path input{};           // standard input, read from this file
  std::filesystem::path output{};          // standard output, written to this file
  std::filesystem::path errors{};          // standard error, written to this file
  std::filesystem::path folder{};          // the working folder
  // When not 0, an alarm ends the program after so many seconds: a program that hangs fails its
  // test instead of holding the whole suite.
  unsigned timeLimitSeconds = 0;
  // A pipe ({read end, write end}) to start several children at one moment: the child closes
  // the write end and waits for end of file on the read end before anything else.
  const int* startPipe = nullptr;
};

// The whole environment a test gives the setup program: the test's PATH, no display, the home
// and XDG folders under root (root/home, root/xdg, root/state, root/runtime, root/config),
// LANG=C.UTF-8, and Wine played by the stand-in.
std::vector<std::string> setupEnvironment(const std::filesystem::path& root);

// Adds the sanitizers' options of the test's own environment, so that the program a sanitizer
// build's test starts runs with the options its test has.
void passSanitizerOptions(std::vector<std::string>& environment);

// Starts the program and gives the child's process id. The child ends with status 125 when its
// streams or working folder cannot be set up, and 126 when the program cannot be started.
pid_t startProgram(const ProgramStart& start);

}  // namespace norvel::test
