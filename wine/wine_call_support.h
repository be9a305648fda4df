#pragma once

#include <string>
#include <vector>

#include "platform/event_pump.h"

namespace norvel {

// What the Wine session and the helper's client share: how a call is named in the log and in a
// reason, and how the window is kept answering while Wine is started or ended.

inline std::string joinedWords(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Keeps the window answering while the session's server is started or ended, but is never the
// reason to stop that: the end of the program needs the server ended all the more.
class AnsweringOnly : public EventPump {
 public:
  explicit AnsweringOnly(EventPump* events) : events_(events) {}
  void processPendingEvents() override { keepAnswering(); }
  bool endRequested() const override { return false; }
  void keepAnswering() override {
    if (events_ != nullptr) events_->keepAnswering();
  }

 private:
  EventPump* events_;
};

}  // namespace norvel
