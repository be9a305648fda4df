#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "install/run.h"
#include "run/run_environment.h"

namespace norvel {

// The process's exit statuses in the unattended mode.
enum CliExitStatus : int {
  kExitOk = 0,            // done: installed with every step, removed, found whole, or the help
  kExitNotDone = 1,       // not done: refused by a check, a question answered No, the run stopped
                          // early; status: nothing installed
  kExitUsage = 2,         // the command line cannot be carried out
  kExitIncomplete = 3,    // installed, but some steps failed (the summary was printed)
  kExitUnavailable = 4,   // the kind's package folder or the uninstall's drive prefix is missing,
                          // or another instance is running
  kExitOutputFailed = 5,  // what was done is done, but its output (the --json report, say) could
                          // not be written on standard output
  kExitBySignal = 128,    // plus the number of the stop signal (SIGTERM, SIGINT, SIGHUP) that
                          // ended the run
};

// The streams the unattended mode reads and prints.
struct CliConsole {
  std::FILE* in;
  std::FILE* out;
  std::FILE* err;
};

// What the unattended mode takes from its surroundings: runCommandLine fills it from the process
// and its environment. The options may name another prefix, package folder or log.
struct CliEnvironment {
  std::filesystem::path
      workingFolder;    // SF.txt is looked for here first; relative paths start here
  RunSurroundings run;  // its programFolder: the program's own, with the window program and the
                        // default package
};

// Carries out the arguments after the program's name; returns the exit status.
int runCli(const std::vector<std::string>& arguments, const CliEnvironment& environment,
           const CliConsole& console);

}  // namespace norvel
