#include "recording_services.h"

#include <algorithm>

#include "temp_folder.h"

namespace norvel {

MessageAnswer RecordingMessageBox::show(const MessageText& text, MessageButtons buttons,
                                        const std::string& caption) {
  MessageAnswer answer = MessageAnswer::Ok;
  if (asksYesOrNo(buttons)) {
    answer = MessageAnswer::Yes;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.erase(answers_.begin());
    }
  }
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
  return {true, ""};
}

std::vector<std::string> RecordingCommandRunner::commandLines() const {
  std::vector<std::string> lines;
  for (const auto& start : started_) lines.push_back(start.commandLine);
  return lines;
}

bool RecordingLauncher::available(const std::string& program) const {
  for (const auto& known : programs) {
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

std::vector<std::string> processesInPrefix(const std::filesystem::path& prefix) {
  const std::string wanted = "WINEPREFIX=" + prefix.string();
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string environment = test::readFile(entry.path() / "environ");
    bool inPrefix = false;
    for (size_t start = 0; start < environment.size() && !inPrefix;) {
      const size_t end = environment.find('\0', start);
      inPrefix = environment.compare(start, end - start, wanted) == 0;
      start = end == std::string::npos ? environment.size() : end + 1;
    }
    const std::string stat = test::readFile(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    const bool zombie =
        close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
    if (inPrefix && !zombie) {
      std::string command = test::readFile(entry.path() / "cmdline");
      std::replace(command.begin(), command.end(), '\0', ' ');
      found.push_back(pid + " " + command);
    }
  }
  return found;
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
  return {prefix / "system.reg", prefix / "wine-stand-in.log"};
}

}  // namespace norvel
