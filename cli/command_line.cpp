#include "cli/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "cli/unattended.h"
#include "cli/window_start.h"
#include "platform/program_folder.h"

namespace norvel {

std::optional<CliOptions> windowOptions(int argc, char** argv) {
  try {
    CliOptions options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (options.command.empty()) return options;
  } catch (const UsageError&) {
    // Not the window's: runCommandLine reports what is wrong with it.
  }
  return std::nullopt;
}

namespace {

// A standard descriptor that was closed when the program started is opened on /dev/null the
// other way round (standard input for writing, the outputs for reading): no file the program opens
// later takes its number and gets the output meant for the console, and a write to a closed
// standard output still fails, as it would have.
void occupyClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY));
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  occupyClosedStandardDescriptors();
  std::error_code error;
  const std::filesystem::path workingFolder = std::filesystem::current_path(error);
  const CliConsole console{stdin, stdout, stderr};
  // The window program needs only this program's folder: it finds the run's surroundings (Wine,
  // the locale, the log's name) itself, and looking for them here would only delay the window.
  if (const std::optional<CliOptions> window = windowOptions(argc, argv)) {
    CliEnvironment environment{workingFolder, {}};
    environment.run.programFolder = programFolder();
    return startWindow(window->package, environment, console);
  }
  CliEnvironment environment{workingFolder, RunSurroundings::ofThisProcess()};
  return runCli(std::vector<std::string>(argv + 1, argv + argc), environment, console);
}

}  // namespace norvel
