#include "cli/command_line.h"

#include <cstdio>
#include <system_error>

#include "cli/unattended.h"
#include "platform/drive_map.h"
#include "platform/install_log.h"
#include "platform/instance_lock.h"
#include "platform/program_folder.h"
#include "system/login_entry.h"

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
  PosixLauncher launcher;
  CliEnvironment environment{std::filesystem::current_path(error),
                             programFolder(),
                             DriveMap::defaultPrefix(),
                             userAutostartDir(),
                             earlierAutostartDirs(),
                             InstanceLock::defaultFile(),
                             InstallLog::defaultPath(),
                             launcher};
  return runCli(arguments, environment, {stdin, stdout, stderr});
}

}  // namespace norvel
