#pragma once

#include <cstdio>
#include <string>

#include "platform/command_runner.h"
#include "platform/file_system.h"
#include "run/message_box.h"

namespace norvel {

// Shows the run's messages as lines "<caption>: <text>": errors (the caption "出错" or the
// critical icon) on the error stream, everything else on the output stream. Questions are
// answered by themselves, Yes only when the user said so beforehand, and printed with the answer.
class ConsoleMessageBox : public MessageBox {
 public:
  ConsoleMessageBox(std::FILE* out, std::FILE* err, bool answerYes)
      : out_(out), err_(err), answerYes_(answerYes) {}
  // Prints a text's secrets masked: the output goes into scripts' logs.
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override;

 private:
  std::FILE* out_;
  std::FILE* err_;
  bool answerYes_;
};

// Carries out the run's commands through the native runner, except the file manager: with
// no window there is nobody to look at it, so the folder's native path is printed instead.
class ConsoleCommandRunner : public CommandRunner {
 public:
  ConsoleCommandRunner(CommandRunner& native, FileSystem& files, std::FILE* out)
      : native_(native), files_(files), out_(out) {}
  CommandOutcome run(const Command& command, WindowStyle style) override;

 private:
  CommandRunner& native_;
  FileSystem& files_;
  std::FILE* out_;
};

// Prints one line "<caption>: <text>" and flushes, so that the two streams interleave in order.
void printLine(std::FILE* stream, const std::string& caption, const std::string& text);

}  // namespace norvel
