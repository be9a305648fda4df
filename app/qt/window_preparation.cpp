#include "app/qt/window_preparation.h"

#include <fontconfig/fontconfig.h>

#include <QImageReader>
#include <QThread>
#include <memory>
#include <mutex>
#include <optional>

// Resources of a static library are registered by hand; the macro must stand outside a namespace.
static void registerFormResources() {
  Q_INIT_RESOURCE(form1);
}

namespace norvel {

namespace {

// The background is the one picture the program carries as JPEG.
QImage readBackground() {
  return readCarriedPicture(QStringLiteral(":/norvel/background.jpg"), "jpeg");
}

// The second thread and what it gives. A QThread rather than a bare one, so that the toolkit's
// record of the thread goes with it. Waited for before it goes, however the program ends.
class Preparation {
 public:
  void begin() {
    thread_.reset(QThread::create([this] {
      // Fontconfig reads its configuration and font caches once per process, whichever thread
      // asks first; the window's first text then finds them read.
      FcInit();
      background_ = readBackground();
    }));
    thread_->start();
  }

  // The picture, once; nothing when no preparation was begun or it was taken already.
  std::optional<QImage> take() {
    if (!thread_) return std::nullopt;
    thread_->wait();
    thread_.reset();
    return std::move(background_);
  }

  ~Preparation() {
    if (thread_) thread_->wait();
  }

 private:
  std::unique_ptr<QThread> thread_;
  QImage background_;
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
  useWindowResources();
  preparation().begin();
}

QImage windowBackground() {
  if (std::optional<QImage> prepared = preparation().take()) return *std::move(prepared);
  useWindowResources();
  return readBackground();
}

}  // namespace norvel
