/*
 * Resolves command-line paths against the working folder and builds a run's surroundings from the
 * process's own, replacing prefix and log only where the options name them.
 */
#include "cli/command_context.h"

#include "install/startup.h"

namespace fs = std::filesystem;

namespace norvel {

fs::path fromWorkingFolder(const CliEnvironment& environment, const fs::path& path) {
  return path.is_absolute() ? path : environment.workingFolder / path;
}

RunSurroundings runSurroundings(const CliOptions& options, const CliEnvironment& environment) {
  RunSurroundings surroundings = environment.run;
  if (options.prefix) surroundings.prefix = fromWorkingFolder(environment, *options.prefix);
  // The package folder is always rechosen, from the process's folder, the option and the working
  // folder.
  surroundings.programFolder = choosePackageFolder(environment.run.programFolder, options.package,
                                                   environment.workingFolder);
  if (options.log) surroundings.logFile = fromWorkingFolder(environment, *options.log);
  return surroundings;
}

}  // namespace norvel
