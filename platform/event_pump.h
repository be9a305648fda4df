#pragma once

#include <chrono>
#include <functional>

#include "platform/stop_signals.h"

namespace norvel {

// How often a long wait lets the window answer: well inside the tenth of a second a person
// notices.
inline constexpr std::chrono::milliseconds kAnswerInterval{20};

// Waits until waitFor, given the longest it may wait each time, reports that the wait is over;
// keepAnswering (when given) is called between its waits, so that a window keeps answering however
// long the whole wait takes.
inline void waitAnswering(const std::function<bool(std::chrono::milliseconds)>& waitFor,
                          const std::function<void()>& keepAnswering) {
  while (!waitFor(kAnswerInterval)) {
    if (keepAnswering) keepAnswering();
  }
}

// Lets the window handle its waiting events at the points where the installation run allows it.
// While events are handled the user may end the program; the run asks afterwards and stops.
class EventPump {
 public:
  virtual ~EventPump() = default;
  // Handles the waiting window events once; handlers may run meanwhile.
  virtual void processPendingEvents() = 0;
  // True once the user has ended the program (the close button or the close box).
  virtual bool endRequested() const = 0;
  // Handles the waiting window events while the run waits for a program it started, so that
  // the window keeps answering. Not one of the run's own processing points.
  virtual void keepAnswering() { processPendingEvents(); }
};

// For runs without a window: there are no events to handle; the program is ended by a stop
// signal only (see StopSignals).
class NoEventPump : public EventPump {
 public:
  void processPendingEvents() override {}
  bool endRequested() const override { return stopSignalCaught() != 0; }
};

}  // namespace norvel
