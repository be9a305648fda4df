#include "app/qt/qt_event_pump.h"

#include <QCoreApplication>

#include "app/qt/window_thread.h"

namespace norvel {

void QtEventPump::processPendingEvents() {
  // On the window's own thread (a handler that runs no thread of its own) the events are handled
  // here, as the run's pause has always done.
  if (onWindowThread()) {
    QCoreApplication::processEvents();
    return;
  }
  if (!windowCaughtUp_.due()) return;
  callOnWindowThread([] {});
  windowCaughtUp_.mark();
}

}  // namespace norvel
