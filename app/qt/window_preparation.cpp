#include "app/qt/window_preparation.h"

#include <fontconfig/fontconfig.h>

#include <QImageReader>
#include <future>
#include <mutex>

// Resources of a static library are registered by hand; the macro must stand outside a namespace.
static void registerFormResources() {
  Q_INIT_RESOURCE(form1);
}

namespace norvel {

namespace {

// The background is the one picture the program carries as JPEG. Read in the format it is known
// to have: left to guess, the reader loads every image format plugin to ask each one.
QImage readBackground() {
  QImageReader reader(QStringLiteral(":/norvel/background.jpg"), "jpeg");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

// Ended before the program ends: a future of std::async waits for its thread when it goes.
std::future<QImage>& preparation() {
  static std::future<QImage> prepared;
  return prepared;
}

}  // namespace

void useWindowResources() {
  static std::once_flag registered;
  std::call_once(registered, registerFormResources);
}

void beginPreparingWindow() {
  useWindowResources();
  preparation() = std::async(std::launch::async, [] {
    // Fontconfig reads its configuration and font caches once per process, whichever thread asks
    // first; the window's first text then finds them read.
    FcInit();
    return readBackground();
  });
}

QImage windowBackground() {
  std::future<QImage>& prepared = preparation();
  if (prepared.valid()) return prepared.get();
  useWindowResources();
  return readBackground();
}

}  // namespace norvel
