#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/message_text.h"

namespace norvel {

// Button codes of a message, as the window's callers pass them.
enum MessageButtons : int {
  kOkOnly = 0,
  kYesNo = 4,
  kOkCritical = 16,
};

// Answers a message can give.
enum MessageAnswer : int {
  kAnswerOk = 1,
  kAnswerYes = 6,
  kAnswerNo = 7,
};

inline constexpr const char kCaptionError[] = "出错";
inline constexpr const char kCaptionNotice[] = "提示";
inline constexpr const char kCaptionProgram[] = "程序";

// The one place that shows messages to the user. The window shows a modal dialog; the unattended
// mode prints the line and answers by itself; tests record what was asked.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  // Shows the text with the caption and the buttons of the code; returns when it is closed, with
  // the answer (kAnswerOk, kAnswerYes or kAnswerNo). Only the window shows a text's secrets.
  virtual int show(const MessageText& text, int buttons, const std::string& caption) = 0;
};

// A message as it was shown, with the answer it got.
struct ShownMessage {
  std::string text;  // as the window shows it
  int buttons = 0;
  std::string caption;
  int answer = 0;
};

// Records every message and answers questions from a script (Yes unless told otherwise).
class RecordingMessageBox : public MessageBox {
 public:
  int show(const MessageText& text, int buttons, const std::string& caption) override;

  // Answers to give to the next questions (code 4), in order; when they run out, kAnswerYes.
  void queueAnswers(std::vector<int> answers) { answers_ = std::move(answers); }
  const std::vector<ShownMessage>& shown() const { return shown_; }
  std::vector<std::string> texts() const;
  void clear() { shown_.clear(); }

 private:
  std::vector<ShownMessage> shown_;
  std::vector<int> answers_;
};

}  // namespace norvel
