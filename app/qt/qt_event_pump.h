#pragma once

#include <QCoreApplication>

#include "platform/event_pump.h"
#include "platform/stop_signals.h"

namespace norvel {

// The run's pauses for window events; the window marks the end when the user closes it, and a
// stop signal ends it as well.
class QtEventPump : public EventPump {
 public:
  void processPendingEvents() override { QCoreApplication::processEvents(); }
  bool endRequested() const override { return ended_ || stopSignalCaught() != 0; }
  void requestEnd() { ended_ = true; }

 private:
  bool ended_ = false;
};

}  // namespace norvel
