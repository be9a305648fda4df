#pragma once

#include <string>

namespace norvel {

// What stands in a message's logged or printed text where the window shows a secret.
inline constexpr const char kMaskedSecret[] = "******";

// A message's text, with parts that only the person at the window may read: the administrator
// password, which the server's closing message repeats so that a typing mistake is caught. The
// window shows the text whole; the install log and the unattended mode's output, which end up
// in files and scripts' logs, hold kMaskedSecret in place of each secret part.
class MessageText {
 public:
  // A text without secrets; converts implicitly, so a plain text is a message text.
  MessageText(std::string text) : shown_(text), masked_(std::move(text)) {}
  MessageText(const char* text) : MessageText(std::string(text)) {}

  // Appends text that everyone may read.
  MessageText& append(const std::string& text);
  // Appends a secret: shown whole at the window, masked everywhere else.
  MessageText& appendSecret(const std::string& secret);

  // The text for the window.
  const std::string& shown() const { return shown_; }
  // The text for logs and printed lines.
  const std::string& masked() const { return masked_; }

 private:
  std::string shown_;
  std::string masked_;
};

}  // namespace norvel
