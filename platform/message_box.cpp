/*
 * Records each message it is asked to show and returns its answer. Yes/No questions take the next
 * queued answer, or Yes when the queue is empty, and every other button code gets Ok.
 */
#include "platform/message_box.h"

namespace norvel {

int RecordingMessageBox::show(const MessageText& text, int buttons, const std::string& caption) {
  int answer = kAnswerOk;
  if (buttons == kYesNo) {
    answer = kAnswerYes;
    if (!answers_.empty()) {
      answer = answers_.front();
      // The answer is taken from the front, so queued answers go out in the order they were
      // queued.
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

}  // namespace norvel
