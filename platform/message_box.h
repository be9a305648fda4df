#pragma once

#include <string>
#include <utility>
#include <vector>

namespace norvel {

// Button codes of a message, as the window's callers pass them: the buttons, plus an icon, plus
// which button Enter presses.
enum MessageButtons : int {
  kOkOnly = 0,
  kYesNo = 4,
  kOkCritical = 16,
  kWarningIcon = 48,
  kSecondButtonDefault = 256,
};

// A question whose safe answer is No: the warning icon, and Enter (as Esc) answers No.
inline constexpr int kYesNoDefaultNo = kYesNo | kWarningIcon | kSecondButtonDefault;

// The parts of a button code.
inline bool asksYesOrNo(int buttons) {
  return (buttons & 0xF) == kYesNo;
}
inline bool hasCriticalIcon(int buttons) {
  return (buttons & 0xF0) == kOkCritical;
}
inline bool hasWarningIcon(int buttons) {
  return (buttons & 0xF0) == kWarningIcon;
}
inline bool secondButtonIsDefault(int buttons) {
  return (buttons & 0xF00) == kSecondButtonDefault;
}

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
  // the answer (kAnswerOk, kAnswerYes or kAnswerNo).
  virtual int show(const std::string& text, int buttons, const std::string& caption) = 0;
};

// A message as it was shown, with the answer it got.
struct ShownMessage {
  std::string text;
  int buttons = 0;
  std::string caption;
  int answer = 0;
};

// Records every message and answers questions from a script (Yes unless told otherwise).
class RecordingMessageBox : public MessageBox {
 public:
  int show(const std::string& text, int buttons, const std::string& caption) override;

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
