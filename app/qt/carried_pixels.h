#pragma once

#include <QImage>

namespace norvel {

// A picture the program carries as pixels, decoded at build time (norvel-picture-pixels):
// QImage::Format_RGB32, rows without padding.
struct CarriedPixels {
  const char* pixels;
  int width;
  int height;

  // The picture, over the carried pixels themselves: nothing is decoded or copied.
  QImage image() const {
    return QImage(reinterpret_cast<const uchar*>(pixels), width, height, width * 4,
                  QImage::Format_RGB32);
  }
};

// The window's background (app/qt/background.jpg).
extern const CarriedPixels kBackgroundPixels;

}  // namespace norvel
