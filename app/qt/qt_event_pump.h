#pragma once

#include <QCoreApplication>

#include "platform/event_pump.h"

namespace norvel {

// The run's pauses for window events; the window marks the end when the user closes it.
class QtEventPump : public EventPump {
 public:
  void processPendingEvents() override { QCoreApplication::processEvents(); }
  bool endRequested() const override { return ended_; }
  void requestEnd() { ended_ = true; }

 private:
  bool ended_ = false;
};

}  // namespace norvel
