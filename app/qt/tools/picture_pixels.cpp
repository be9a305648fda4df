// Build tool: decodes a picture and writes its pixels as C++ source, so that the window shows its
// background without decoding it at every start.
//   norvel-picture-pixels PICTURE OUTPUT.cpp SYMBOL
// OUTPUT defines, in namespace norvel, `const CarriedPixels SYMBOL` (app/qt/carried_pixels.h):
// the pixels in QImage::Format_RGB32, in this machine's byte order, rows without padding.
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PICTURE OUTPUT.cpp SYMBOL\n", argv[0]);
    return 2;
  }
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(reader.errorString()));
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(out,
               "// Made by norvel-picture-pixels from %s at build time.\n"
               "#include \"app/qt/carried_pixels.h\"\n\n"
               "namespace norvel {\nnamespace {\n\nalignas(4) const char kPixels[] =\n",
               argv[1]);
  const auto* bytes = reinterpret_cast<const unsigned char*>(image.constBits());
  const qsizetype rowBytes = qsizetype(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y) {
    const unsigned char* row = bytes + y * image.bytesPerLine();
    for (qsizetype x = 0; x < rowBytes; ++x) {
      if (x % 32 == 0) std::fputs(x == 0 ? "    \"" : "\"\n    \"", out);
      std::fprintf(out, "\\x%02x", row[x]);
    }
    std::fputs("\"\n", out);
  }
  std::fprintf(out,
               "    ;\n\n}  // namespace\n\nconst CarriedPixels %s{kPixels, %d, %d};\n\n"
               "}  // namespace norvel\n",
               argv[3], image.width(), image.height());
  return std::fclose(out) == 0 ? 0 : 1;
}
