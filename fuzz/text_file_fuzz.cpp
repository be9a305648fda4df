// Any bytes as the defaults file: they are read into lines or refused with a Failure. Lines that
// can be written again read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/failure.h"
#include "platform/text_encoding.h"
#include "platform/text_file.h"

using norvel::fuzz::check;

namespace {

constexpr const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  try {
    lines = norvel::decodeTextLines(bytes);
  } catch (const norvel::Failure&) {
    return 0;
  }
  for (const auto& line : lines) {
    check(line.find('\n') == std::string::npos, "a line holds no line feed");
    check(norvel::isValidUtf8(line), "a line is valid UTF-8");
  }

  std::string written;
  try {
    written = norvel::encodeTextLines(lines);
  } catch (const norvel::Failure&) {
    return 0;  // a character of a UTF-8 file that code page 936 lacks
  }
  // Written GBK text that happens to begin with the bytes of the byte-order mark reads as UTF-8.
  if (written.compare(0, 3, kUtf8ByteOrderMark) == 0) return 0;
  check(norvel::decodeTextLines(written) == lines, "written lines read back the same");
  return 0;
}
