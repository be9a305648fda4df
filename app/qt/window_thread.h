#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <functional>

namespace norvel {

// True on the thread of the application's event loop, where the window and its dialogs live.
inline bool onWindowThread() {
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Carries out the call on the window's thread and returns when it is done: at once where the
// caller is that thread, else as a queued event, after every event already waiting there. A run on
// its own thread asks its questions this way and waits for the answer; the window meanwhile
// answers as always.
inline void callOnWindowThread(const std::function<void()>& call) {
  if (onWindowThread()) {
    call();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), call, Qt::BlockingQueuedConnection);
}

}  // namespace norvel
