#pragma once

#include <chrono>

namespace norvel {

// Lets something recurring happen at most once per interval: redraws of the progress display,
// pauses for window events inside a long copy. The caller marks each time it happened.
class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Pacer(Clock::duration interval) : interval_(interval) {}

  // True when nothing was marked yet or the interval has passed since the last mark.
  bool due(Clock::time_point now = Clock::now()) const {
    return !marked_ || now - last_ >= interval_;
  }
  void mark(Clock::time_point now = Clock::now()) {
    last_ = now;
    marked_ = true;
  }

 private:
  Clock::duration interval_;
  Clock::time_point last_{};
  bool marked_ = false;
};

// How often a person needs to see the window change, and how often it answers during long work.
inline constexpr std::chrono::milliseconds kHumanPace{50};

}  // namespace norvel
