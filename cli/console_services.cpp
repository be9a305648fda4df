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

MessageAnswer ConsoleMessageBox::show(const std::string& text, MessageButtons buttons,
                                      const std::string& caption) {
  if (asksYesOrNo(buttons)) {
    MessageAnswer answer = answerYes_ ? MessageAnswer::Yes : MessageAnswer::No;
    printLine(out_, caption, text + (answerYes_ ? kAnsweredYes : kAnsweredNo));
    return answer;
  }
  bool error = caption == kCaptionError || buttons == MessageButtons::OkCritical;
  printLine(error ? err_ : out_, caption, text);
  return MessageAnswer::Ok;
}

CommandOutcome ConsoleCommandRunner::run(const Command& command, WindowStyle style) {
  if (command.action != Command::Action::OpenFolder) return native_.run(command, style);
  printLine(out_, kInstallFolderCaption, files_.nativePath(command.path).string());
  return {false, kFolderPrinted};
}

}  // namespace norvel
