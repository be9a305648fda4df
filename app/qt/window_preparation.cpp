#include "app/qt/window_preparation.h"

#include <fontconfig/fontconfig.h>

#include <QImageReader>
#include <QThread>
#include <memory>
#include <mutex>

#include "app/qt/carried_pixels.h"

// Resources of a static library are registered by hand; the macro must stand outside a namespace.
static void registerFormResources() {
  Q_INIT_RESOURCE(form1);
}

namespace norvel {

namespace {

// The second thread. A QThread rather than a bare one, so that the toolkit's record of the thread
// goes with it. Waited for before it goes, however the program ends.
class Preparation {
 public:
  void begin() {
    // Fontconfig reads its configuration and font caches once per process, whichever thread asks
    // first; the window's first text then finds them read.
    thread_.reset(QThread::create([] { FcInit(); }));
    thread_->start();
  }

  void finish() {
    if (!thread_) return;
    thread_->wait();
    thread_.reset();
  }

  ~Preparation() { finish(); }

 private:
  std::unique_ptr<QThread> thread_;
};

Preparation& preparation() {
  static Preparation prepared;
  return prepared;
}

}  // namespace

QImage readCarriedPicture(const QString& path, const char* format) {
  QImageReader reader(path, format);
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

void useWindowResources() {
  static std::once_flag registered;
  std::call_once(registered, registerFormResources);
}

void beginPreparingWindow() {
  preparation().begin();
}

void finishPreparingWindow() {
  preparation().finish();
}

QImage windowBackground() {
  return kBackgroundPixels.image();
}

}  // namespace norvel
