#include "cli/console_services.h"

namespace norvel {
namespace {

constexpr const char kAnsweredYes[] = " [是]";
constexpr const char kAnsweredNo[] = " [否]";
constexpr const char kInstallFolderCaption[] = "安装文件夹";
constexpr const char kFolderPrinted[] = "not run: unattended mode, the folder was printed";

}  // namespace

void printLine(std::FILE* stream, const std::string& caption, const std::string& text) {
  std::fputs((caption + ": " + text + "\n").c_str(), stream);
  std::fflush(stream);
}

int ConsoleMessageBox::show(const MessageText& message, int buttons, const std::string& caption) {
  const std::string& text = message.masked();
  if (buttons == kYesNo) {
    int answer = answerYes_ ? kAnswerYes : kAnswerNo;
    printLine(out_, caption, text + (answerYes_ ? kAnsweredYes : kAnsweredNo));
    return answer;
  }
  bool error = caption == kCaptionError || buttons == kOkCritical;
  printLine(error ? err_ : out_, caption, text);
  return kAnswerOk;
}

CommandOutcome ConsoleCommandRunner::run(const std::string& commandLine, int windowStyle) {
  std::optional<RecognisedCommand> command = recogniseCommand(commandLine);
  if (!command || command->kind != RecognisedCommand::Kind::OpenFolder) {
    return native_.run(commandLine, windowStyle);
  }
  printLine(out_, kInstallFolderCaption, files_.nativePath(command->path).string());
  return {false, kFolderPrinted};
}

}  // namespace norvel
