#pragma once

#include <QImage>

namespace norvel {

// The part of the window's start-up that needs neither the display nor the window: reading the
// font configuration. Begun on a second thread before the application object is made, it runs
// while the application connects to the display, instead of after it.
void beginPreparingWindow();

// Waits for that preparation, when one was begun and is not finished; the window calls it before
// it uses its first font. Once is enough, more is harmless.
void finishPreparingWindow();

// Makes the pictures the program carries readable under ":/norvel/"; once is enough, more is
// harmless.
void useWindowResources();

// A picture that the program carries, read in the format it is known to have: left to guess,
// the reader loads every image format plugin to ask each one, at every start.
QImage readCarriedPicture(const QString& path, const char* format);

// The window's background picture, from the pixels decoded at build time.
QImage windowBackground();

}  // namespace norvel
