#pragma once

#include <atomic>

#include "platform/event_pump.h"
#include "platform/stop_signals.h"
#include "run/pacer.h"

namespace norvel {

// The pauses of a run that works beside the window, on a thread of its own. The window answers
// all the time on its own thread; at the run's first pause, and then at most at a human pace, the
// run waits until the window has handled what was waiting for it (a click on the close button
// among them), so that an end asked for before a pause is seen at that pause. The window marks the
// end when the user closes it; a stop signal ends it as well.
class QtEventPump : public EventPump {
 public:
  // Before each run: its first pause waits for the window again.
  void startRun() { windowCaughtUp_ = Pacer(kHumanPace); }
  void processPendingEvents() override;
  bool endRequested() const override { return ended_ || stopSignalCaught() != 0; }
  // The window answers by itself while the run waits for a program it started.
  void keepAnswering() override {}
  void requestEnd() { ended_ = true; }

 private:
  std::atomic<bool> ended_{false};
  Pacer windowCaughtUp_{kHumanPace};  // used on the run's thread only
};

}  // namespace norvel
