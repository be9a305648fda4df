#include "stage_fixture.h"

namespace norvel::test {
namespace {

std::filesystem::path preparedPrefix(const std::filesystem::path& folder) {
  const std::filesystem::path prefix = folder / "prefix";
  DriveMap(prefix).ensureLayout();
  return prefix;
}

}  // namespace

StageFixture::StageFixture()
    : prefix(preparedPrefix(temp.path())),
      autostartDir(temp.path() / "xdg" / "autostart"),
      drives(prefix),
      files(drives),
      wine(standInWine(), true, prefix, log),
      services{files, messages, commands, events, log, wine, prefix, autostartDir, ""},
      run{form, window, services, StepRecorder(log), messages} {}

bool StageFixture::logMentions(const std::string& text) const {
  for (const auto& line : log.lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace norvel::test
