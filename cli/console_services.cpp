/*
 * Implements the console side of the window's output. ConsolePrinter writes caption-prefixed lines
 * to the notice or error stream, clearing any progress line first, and records the last message
 * and every error for the JSON result. ConsoleMessageBox routes each message through the printer,
 * answering yes/no questions from --yes, from a terminal, or as No. ConsoleCommandRunner passes
 * commands to the native runner except OpenFolder, which it prints instead.
 */
#include "cli/console_services.h"

#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr const char kAnsweredYes[] = " [是]";
constexpr const char kAnsweredNo[] = " [否]";
constexpr const char kInstallFolderCaption[] = "安装文件夹";
constexpr const char kFolderPrinted[] = "not run: unattended mode, the folder was printed";
constexpr const char kAskYesOrNo[] = " [是/否] ";
// What a user may type for Yes; anything else is No.
constexpr const char* kYesWords[] = {"是", "y", "yes"};

}  // namespace

void printLine(std::FILE* stream, const std::string& caption, const std::string& text) {
  std::fputs((caption + ": " + text + "\n").c_str(), stream);
  std::fflush(stream);
}

void ConsolePrinter::notice(const std::string& caption, const std::string& text,
                            bool evenWhenQuiet) {
  // Errors never pass through here: error() prints whatever quiet_ says.
  if (quiet_ && !evenWhenQuiet) return;
  clearProgress();
  printLine(notices_, caption, text);
}

void ConsolePrinter::message(const std::string& caption, const std::string& text,
                             bool evenWhenQuiet) {
  // Stored before the quiet check, so the result carries the message even when --quiet hides it.
  lastMessage_ = text;
  notice(caption, text, evenWhenQuiet);
}

void ConsolePrinter::error(const std::string& caption, const std::string& text) {
  lastMessage_ = text;
  clearProgress();
  printLine(errors_, caption, text);
  errorsPrinted_.push_back(text);
}

void ConsolePrinter::prompt(const std::string& caption, const std::string& text) {
  clearProgress();
  // No line end, so the answer is typed on the same line; the flush shows the question before
  // fgets blocks.
  std::fputs((caption + ": " + text).c_str(), notices_);
  std::fflush(notices_);
}

void ConsolePrinter::clearProgress() {
  if (progress_ != nullptr) progress_->clear();
}

MessageAnswer ConsoleMessageBox::askOnTerminal(const std::string& text,
                                               const std::string& caption) {
  printer_.prompt(caption, text + kAskYesOrNo);
  // fgets reads at most 63 bytes; a longer answer is cut, the rest stays in the stream, and the
  // cut text matches no yes word, so it counts as No.
  char line[64] = {};
  // End of input or a read error gives an empty answer, hence No.
  std::string answer = std::fgets(line, sizeof line, terminal_) != nullptr ? line : "";
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  answer = lowerAscii(trimSetting(answer));
  for (const char* yes : kYesWords) {
    if (answer == yes) return MessageAnswer::Yes;
  }
  return MessageAnswer::No;
}

MessageAnswer ConsoleMessageBox::show(const MessageText& message, MessageButtons buttons,
                                      const std::string& caption) {
  const std::string& text = message.masked();
  // The terminal is asked only without --yes; with --yes it is never read.
  if (asksYesOrNo(buttons) && !answerYes_ && terminal_ != nullptr) {
    return askOnTerminal(text, caption);
  }
  if (asksYesOrNo(buttons)) {
    MessageAnswer answer = answerYes_ ? MessageAnswer::Yes : MessageAnswer::No;
    // A No answer is printed even under --quiet, because the command then stops and the reason
    // must show.
    printer_.message(caption, text + (answerYes_ ? kAnsweredYes : kAnsweredNo), !answerYes_);
    return answer;
  }
  // The error caption or the critical style goes to the error stream and errorsPrinted; any box
  // that is no question returns Ok.
  if (caption == kCaptionError || buttons == MessageButtons::OkCritical) {
    printer_.error(caption, text);
  } else {
    printer_.message(caption, text);
  }
  return MessageAnswer::Ok;
}

CommandOutcome ConsoleCommandRunner::run(const Command& command, WindowStyle style) {
  if (command.action != Command::Action::OpenFolder) return native_.run(command, style);
  printer_.notice(kInstallFolderCaption, files_.nativePath(command.path).string());
  // Reports the command as not carried out, with that reason, after printing the folder's native
  // path.
  return {false, kFolderPrinted};
}

}  // namespace norvel
