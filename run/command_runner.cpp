/*
 * Turns each Command into its log text and carries it out on Linux without a shell.
 * NativeCommandRunner::run dispatches on the action. Removal empties the folder through
 * FileSystem, opening a folder starts xdg-open detached, and registration or unregistration
 * becomes a step of the shared Wine session through runRegsvr32. PosixLauncher answers from PATH
 * and the display variables, and starts programs through the platform's detached start.
 */
#include "run/command_runner.h"

#include <cstdlib>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/program_run.h"
#include "wine/wine_steps.h"

namespace norvel {
namespace {

constexpr const char kRemovalStart[] = "cmd /c \"rmdir.exe /s /q ";
// A backslash, then the closing quote: folder "c:\a" gives cmd /c "rmdir.exe /s /q c:\a\".
constexpr const char kRemovalEnd[] = "\\\"";
// The two spaces are part of the command text.
constexpr const char kFileManagerStart[] = "explorer.exe  ";
constexpr const char kRegistrationStart[] = "regsvr32 /s ";
constexpr const char kUnregistrationStart[] = "regsvr32 /u /s ";

constexpr const char kNotOurCommand[] = "这不是本程序会启动的命令";
constexpr const char kNoDisplay[] = "not run: no display for a file manager";
constexpr const char kNoFileManager[] = "not run: no file manager (xdg-open) on this system";
constexpr const char kNotRunWithoutWine[] = "not run: WINE=none leaves Wine out";

}  // namespace

std::string Command::text() const {
  switch (action) {
    case Action::RemoveFolder:
      return kRemovalStart + path + kRemovalEnd;
    case Action::OpenFolder:
      return kFileManagerStart + path;
    case Action::RegisterComponent:
      return kRegistrationStart + path;
    case Action::UnregisterComponent:
      return kUnregistrationStart + path;
  }
  // Reached only by an action value outside the enum; the bare path is then the text.
  return path;
}

Command removalCommand(const std::string& folder) {
  return {Command::Action::RemoveFolder, folder};
}

Command fileManagerCommand(const std::string& folder) {
  return {Command::Action::OpenFolder, folder};
}

Command registrationCommand(const std::string& file) {
  return {Command::Action::RegisterComponent, file};
}

Command unregistrationCommand(const std::string& file) {
  return {Command::Action::UnregisterComponent, file};
}

CommandOutcome NativeCommandRunner::runRegsvr32(const Command& command) {
  const std::filesystem::path file = files_.nativePath(command.path);
  // When the Wine session is not used, the command is reported as not run instead of failed.
  if (!wine_.used()) return {false, kNotRunWithoutWine};
  // A control this machine cannot run under Wine fails with the reason and what to change,
  // before Wine is asked to load it.
  const std::string refusal = wine_.cannotRun({file});
  if (!refusal.empty()) throw Failure(refusal);
  const bool registers = command.action == Command::Action::RegisterComponent;
  // The verb follows the action, and the command's text goes with the step.
  const ProgramExit exit =
      wine_.step(wineStep(registers ? WineVerb::Register : WineVerb::Unregister, file.string()),
                 events_, command.text());
  if (!exit.succeeded()) throw Failure("regsvr32: " + exit.describe());
  return {true, ""};
}

// The window style plays no part natively.
CommandOutcome NativeCommandRunner::run(const Command& command, WindowStyle) {
  switch (command.action) {
    case Command::Action::RemoveFolder:
      files_.removeFolderContents(command.path);
      return {true, ""};
    case Command::Action::OpenFolder: {
      std::string folder = files_.nativePath(command.path).string();
      // The display is checked before xdg-open is looked up. The file manager is never waited for,
      // so ran means only that it was started.
      if (!launcher_.hasDisplay()) return {false, kNoDisplay};
      if (!launcher_.available("xdg-open")) return {false, kNoFileManager};
      launcher_.startDetached({"xdg-open", folder}, {});
      return {true, ""};
    }
    case Command::Action::RegisterComponent:
      return runRegsvr32(command);
    case Command::Action::UnregisterComponent:
      return runRegsvr32(command);
  }
  // Only an action value outside the enum gets here.
  throw Failure(kNotOurCommand);
}

bool PosixLauncher::available(const std::string& program) const {
  return findProgram(program, std::getenv("PATH")).has_value();
}

bool PosixLauncher::hasDisplay() const {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    // Either variable being set and non-empty counts as a display.
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

void PosixLauncher::startDetached(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& extraEnvironment) {
  norvel::startDetached(argv, {extraEnvironment, {}});
}

}  // namespace norvel
