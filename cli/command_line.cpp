#include "cli/command_line.h"

#include <cstdio>
#include <system_error>

#include "cli/unattended.h"

namespace norvel {

int runCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::error_code error;
  CliEnvironment environment{std::filesystem::current_path(error),
                             RunSurroundings::ofThisProcess()};
  return runCli(arguments, environment, {stdin, stdout, stderr});
}

}  // namespace norvel
