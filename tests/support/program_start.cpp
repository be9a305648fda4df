/*
 * Starts test programs in child processes with a given argument list, a whole environment,
 * redirected streams, a working folder and an optional time limit. setupEnvironment builds the
 * environment that tests give the setup program, and passSanitizerOptions adds the test's
 * sanitizer settings to it. startProgram forks, sets up the child and replaces it with the
 * program. The caller waits on the returned id.
 */
#include "program_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/program_run.h"
#include "recording_services.h"
#include "temp_folder.h"

namespace norvel::test {
namespace {

// Points the descriptor at the file (opened with the flags), when a file is named.
bool redirect(int descriptor, const std::filesystem::path& file, int flags) {
  // An empty path leaves the inherited descriptor as it is.
  if (file.empty()) return true;
  // The mode 0600 matters only when O_CREAT makes a new file.
  int fd = ::open(file.c_str(), flags, 0600);
  return fd >= 0 && ::dup2(fd, descriptor) >= 0;
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable gives "", so PATH is then passed empty.
  return value != nullptr ? value : "";
}

}  // namespace

std::vector<std::string> setupEnvironment(const std::filesystem::path& root) {
  return {"PATH=" + environmentValue("PATH"),
          "HOME=" + (root / "home").string(),
          "XDG_CONFIG_DIRS=" + (root / "xdg").string(),
          "XDG_STATE_HOME=" + (root / "state").string(),
          "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
          "XDG_CONFIG_HOME=" + (root / "config").string(),
          "LANG=C.UTF-8",
          "WINE=" + wineStandIn().string()};
}

void passSanitizerOptions(std::vector<std::string>& environment) {
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(name + ("=" + std::string(value)));
  }
}

pid_t startProgram(const ProgramStart& start) {
  // Built before the fork: the child only opens, duplicates and starts.
  std::vector<std::string> arguments = start.arguments;
  std::vector<std::string> environment = start.environment;
  std::vector<char*> argumentPointers = norvel::execPointers(arguments);
  std::vector<char*> environmentPointers = norvel::execPointers(environment);

  pid_t child = ::fork();
  // The parent gets the child's id, or -1 when fork fails.
  if (child != 0) return child;
  if (start.startPipe != nullptr) {
    ::close(start.startPipe[1]);
    char go;
    // The child closed its own copy of the write end above, so end of file arrives once the test
    // closes the last one. Reading 0 bytes goes on; only an error ends the child.
    if (::read(start.startPipe[0], &go, 1) < 0) ::_exit(125);
  }
  // O_TRUNC keeps an earlier run's longer output from lingering at the end of the file.
  const int written = O_WRONLY | O_CREAT | O_TRUNC;
  if (!redirect(0, start.input, O_RDONLY) || !redirect(1, start.output, written) ||
      !redirect(2, start.errors, written) ||
      (!start.folder.empty() && ::chdir(start.folder.c_str()) != 0)) {
    ::_exit(125);
  }
  if (start.timeLimitSeconds != 0) ::alarm(start.timeLimitSeconds);  // kept across execve
  ::execve(argumentPointers[0], argumentPointers.data(), environmentPointers.data());
  ::_exit(126);
}

}  // namespace norvel::test
