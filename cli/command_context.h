#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/command_report.h"
#include "cli/console_services.h"
#include "cli/options.h"
#include "cli/terminal_progress.h"
#include "cli/unattended.h"

namespace norvel {

// The caption of the line that names the run's log.
inline constexpr char kLogCaption[] = "安装日志";

// What a command's body works with besides its options: where it runs, the console it prints
// on, and the report it fills for --json.
struct CommandContext {
  const CliEnvironment& environment;
  const CliConsole& console;
  ConsolePrinter& printer;
  TerminalProgress* progress;  // the install's progress line; none when it is not shown
  CommandReport& report;
  const std::optional<std::string>& password;  // read before the lock when the command needs it
};

// A path of the command line: relative ones start at the working folder.
std::filesystem::path fromWorkingFolder(const CliEnvironment& environment,
                                        const std::filesystem::path& path);

// The run's surroundings with the prefix, package folder and log the options name.
RunSurroundings runSurroundings(const CliOptions& options, const CliEnvironment& environment);

}  // namespace norvel
