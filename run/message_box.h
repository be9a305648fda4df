#pragma once

#include <string>

#include "run/message_text.h"

namespace norvel {

// The buttons and icon of a message, by the original's codes: a single OK button without icon,
// Yes and No, OK with the critical-error icon.
enum class MessageButtons : int {
  OkOnly = 0,
  YesNo = 4,
  OkCritical = 16,
  // Yes and No with the warning icon and No as the default button: Enter answers No, as Esc does
  // (the original's codes 4 + 48 + 256). For questions whose Yes loses data.
  YesNoDefaultNo = 308,
};

// True when the message asks Yes or No.
inline bool asksYesOrNo(MessageButtons buttons) {
  return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoDefaultNo;
}

// Answers a message can give, by the original's codes.
enum class MessageAnswer : int {
  Ok = 1,
  Yes = 6,
  No = 7,
};

inline constexpr const char kCaptionError[] = "出错";
inline constexpr const char kCaptionNotice[] = "提示";
inline constexpr const char kCaptionProgram[] = "程序";

// The one place that shows messages to the user. The window shows a modal dialog; the unattended
// mode prints the line and answers by itself; tests record what was asked.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  // Shows the text with the caption and the buttons; returns when it is closed, with the answer.
  // Only the window shows a text's secrets.
  virtual MessageAnswer show(const MessageText& text, MessageButtons buttons,
                             const std::string& caption) = 0;
};

}  // namespace norvel
