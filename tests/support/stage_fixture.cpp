/*
 * Builds the stage fixture: it lays out a drive prefix inside the temporary folder, gives the run
 * environment the fixture's log and command recorders, and builds a run context over them. Each
 * initializer uses only members declared before it in the header, so the member order there must
 * stay as it is.
 */
#include "stage_fixture.h"

namespace norvel::test {
namespace {

// Lays out the prefix before any later member reads it.
std::filesystem::path preparedPrefix(const std::filesystem::path& folder) {
  const std::filesystem::path prefix = folder / "prefix";
  DriveMap(prefix).ensureLayout();
  return prefix;
}

// The environment with the fixture's recording services in place, before the run takes them.
RunEnvironment& withRecordingServices(RunEnvironment& environment, InstallLog& log,
                                      CommandRunner& commands) {
  environment.useLog(log);
  environment.useCommands(commands);
  return environment;
}

}  // namespace

StageFixture::StageFixture()
    : prefix(preparedPrefix(temp.path())),
      autostartDir(temp.path() / "xdg" / "autostart"),
      environment(standInSurroundings(prefix, autostartDir, ""), events),
      form(messages),
      run{settings, form, withRecordingServices(environment, log, commands).services(),
          StepRecorder(log), messages} {}

// Stops at the first line that contains the text; an empty log gives false.
bool StageFixture::logMentions(const std::string& text) const {
  for (const auto& line : log.lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace norvel::test
