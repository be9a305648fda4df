#pragma once

#include <QCoreApplication>
#include <QFont>
#include <QThread>
#include <QtGlobal>

namespace norvel {

// What the window does differently on Qt 5.15 (the medium's window, built on the oldest system
// it runs on) and on Qt 6 (the .deb's and the normal build's), in one place.

// Marks every property of the font as set, so that a widget takes none from its parent.
inline void markEveryPropertySet(QFont& font) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
  font.setResolveMask(QFont::AllPropertiesResolved);
#else
  font.resolve(QFont::AllPropertiesResolved);
#endif
}

// Ends the application's event loop. Where none runs it does nothing: Qt 6's quit() does so
// itself, while Qt 5's would also make every later event loop of the thread (a message box's)
// return at once.
inline void quitApplication() {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
  if (QThread::currentThread()->loopLevel() == 0) return;
#endif
  QCoreApplication::quit();
}

}  // namespace norvel
