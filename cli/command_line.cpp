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
