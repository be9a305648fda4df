#include "recording_services.h"

#include "temp_folder.h"

namespace norvel {

MessageAnswer RecordingMessageBox::show(const MessageText& text, MessageButtons buttons,
                                        const std::string& caption) {
  MessageAnswer answer = MessageAnswer::Ok;
  // Only yes/no questions use queued answers; other boxes get Ok and leave the queue alone. A
  // queue of {No} answers the first question No and every later one Yes.
  if (asksYesOrNo(buttons)) {
    answer = MessageAnswer::Yes;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.erase(answers_.begin());
    }
  }
  // Recorded after the answer is chosen, so tests see what each message got.
  shown_.push_back({text.shown(), buttons, caption, answer});
  return answer;
}

std::vector<std::string> RecordingMessageBox::texts() const {
  std::vector<std::string> result;
  for (const auto& message : shown_) result.push_back(message.text);
  return result;
}

CommandOutcome RecordingCommandRunner::run(const Command& command, WindowStyle style) {
  started_.push_back({command, command.text(), style});
  // Every command gets this same outcome, whatever it is.
  return {true, ""};
}

std::vector<std::string> RecordingCommandRunner::commandLines() const {
  std::vector<std::string> lines;
  for (const auto& start : started_) lines.push_back(start.commandLine);
  return lines;
}

bool RecordingLauncher::available(const std::string& program) const {
  for (const auto& known : programs) {
    // The comparison is exact: there is no PATH search.
    if (known == program) return true;
  }
  return false;
}

std::filesystem::path wineStandIn() {
  return test::sourceFolder() / "tests" / "support" / "wine-stand-in" / "wine";
}

WineLookup standInWine() {
  return findWine(wineStandIn().c_str(), "", nullptr);
}

RunSurroundings standInSurroundings(const std::filesystem::path& prefix,
                                    const std::filesystem::path& autostartDir,
                                    const std::string& programFolder) {
  RunSurroundings surroundings;
  surroundings.prefix = prefix;
  surroundings.programFolder = programFolder;
  surroundings.autostartDir = autostartDir;
  surroundings.wine = standInWine();
  surroundings.chineseLocale = true;
  return surroundings;
}

std::vector<std::filesystem::path> standInWineFiles(const std::filesystem::path& prefix) {
  // Only the paths; whether the files exist is not checked.
  return {prefix / "system.reg", prefix / "wine-stand-in.log"};
}

}  // namespace norvel
