#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/terminal_progress.h"
#include "platform/file_system.h"
#include "run/command_runner.h"
#include "run/message_box.h"

namespace norvel {

// Prints one line "<caption>: <text>" and flushes, so that the two streams interleave in order.
void printLine(std::FILE* stream, const std::string& caption, const std::string& text);

// Where the unattended mode's lines go: notices and questions to the notice stream (standard
// output, or standard error when standard output carries the JSON result), errors to the error
// stream. The progress line, when there is one, is cleared before each line. Keeps every error it
// printed, for the JSON result.
class ConsolePrinter {
 public:
  ConsolePrinter(std::FILE* notices, std::FILE* errors, bool quiet,
                 TerminalProgress* progress = nullptr)
      : notices_(notices), errors_(errors), quiet_(quiet), progress_(progress) {}

  // A notice; --quiet leaves it out unless it must be said (a question answered No ends the
  // command, and the user must learn why).
  void notice(const std::string& caption, const std::string& text, bool evenWhenQuiet = false);
  // A notice that is one of the program's messages: the last of them is the result's message.
  void message(const std::string& caption, const std::string& text, bool evenWhenQuiet = false);
  void error(const std::string& caption, const std::string& text);
  // Takes the progress line off the terminal before other output.
  void clearProgress();

  // Prints the start of a line that the user completes at the terminal (a question).
  void prompt(const std::string& caption, const std::string& text);

  const std::vector<std::string>& errorsPrinted() const { return errorsPrinted_; }
  // The last message or error, printed or left out by --quiet.
  const std::string& lastMessage() const { return lastMessage_; }

 private:
  std::FILE* notices_;
  std::FILE* errors_;
  bool quiet_;
  TerminalProgress* progress_;
  std::vector<std::string> errorsPrinted_;
  std::string lastMessage_;
};

// Shows the run's messages as lines "<caption>: <text>": errors (the caption "出错" or the
// critical icon) as errors, everything else as notices. Questions are answered Yes when the user
// said so beforehand (--yes); otherwise, when a terminal is given to ask on, the user answers
// there; otherwise they are answered No. Each is printed with its answer.
class ConsoleMessageBox : public MessageBox {
 public:
  ConsoleMessageBox(ConsolePrinter& printer, bool answerYes, std::FILE* terminal = nullptr)
      : printer_(printer), answerYes_(answerYes), terminal_(terminal) {}
  // Prints a text's secrets masked: the output goes into scripts' logs.
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override;

 private:
  MessageAnswer askOnTerminal(const std::string& text, const std::string& caption);

  ConsolePrinter& printer_;
  bool answerYes_;
  std::FILE* terminal_;
};

// Carries out the run's commands through the native runner, except the file manager: with
// no window there is nobody to look at it, so the folder's native path is printed instead.
class ConsoleCommandRunner : public CommandRunner {
 public:
  ConsoleCommandRunner(CommandRunner& native, FileSystem& files, ConsolePrinter& printer)
      : native_(native), files_(files), printer_(printer) {}
  CommandOutcome run(const Command& command, WindowStyle style) override;

 private:
  CommandRunner& native_;
  FileSystem& files_;
  ConsolePrinter& printer_;
};

}  // namespace norvel
