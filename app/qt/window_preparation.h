#pragma once

#include <QImage>

namespace norvel {

// The parts of the window's start-up that need neither the display nor the window: reading the
// font configuration and decoding the background picture. Begun on a second thread before the
// application object is made, they run while it connects to the display, instead of after it.
void beginPreparingWindow();

// Makes the pictures the program carries readable under ":/norvel/"; once is enough, more is
// harmless.
void useWindowResources();

// A picture that the program carries, read in the format it is known to have: left to guess,
// the reader loads every image format plugin to ask each one, at every start.
QImage readCarriedPicture(const QString& path, const char* format);

// The window's background picture: the prepared one (waiting for it while it is being decoded),
// or, without a preparation, read now.
QImage windowBackground();

}  // namespace norvel
