#include "cli/command_line.h"

#include <cstdio>
#include <system_error>

#include "cli/unattended.h"

namespace norvel {

std::optional<CliOptions> windowOptions(int argc, char** argv) {
  try {
    CliOptions options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (options.command == CliCommand::Window) return options;
  } catch (const UsageError&) {
    // Not the window's: runCommandLine reports what is wrong with it.
  }
  return std::nullopt;
}

int runCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::error_code error;
  CliEnvironment environment{std::filesystem::current_path(error),
                             RunSurroundings::ofThisProcess()};
  return runCli(arguments, environment, {stdin, stdout, stderr});
}

}  // namespace norvel
