/*
 * Turns file bytes into UTF-8 lines and back. The bytes are split at line ends first and each line
 * is then decoded on its own, so a failure can name its line. Decoding is from GBK unless a
 * byte-order mark, or for edited files valid non-ASCII UTF-8, says UTF-8. Writing converts every
 * line to GBK with CR LF before anything reaches the file, so a line that cannot be converted
 * stops the write with nothing written.
 */
#include "platform/text_file.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/failure.h"
#include "platform/text_encoding.h"
#include "platform/whole_file.h"

namespace norvel {
namespace {

constexpr const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// A folder in place of the file reads as an empty text, as it always has here: its lines are
// then too few, and that is what the reader of the file reports.
std::string readTextBytes(const std::filesystem::path& file) {
  std::error_code error;
  // When the check itself fails, is_directory gives false, and readWholeFile then meets and
  // reports the problem.
  if (std::filesystem::is_directory(file, error)) return {};
  return readWholeFile(file);
}

// Takes a leading UTF-8 byte-order mark off the bytes; true when there was one.
bool takeByteOrderMark(std::string& bytes) {
  if (bytes.compare(0, 3, kUtf8ByteOrderMark) != 0) return false;
  bytes.erase(0, 3);
  return true;
}

std::vector<std::string> decodeLines(const std::string& bytes, bool utf8) {
  std::vector<std::string> lines = splitLines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    try {
      if (!utf8) {
        lines[i] = gbkToUtf8(lines[i]);
      } else if (!isValidUtf8(lines[i])) {
        throw Failure("text is not valid UTF-8");
      }
    } catch (const Failure& failure) {
      // Line numbers are 1-based, counted after the byte-order mark is removed.
      throw Failure("line " + std::to_string(i + 1) + ": " + failure.what());
    }
  }
  return lines;
}

}  // namespace

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t lineEnd = end;
    // A CR is dropped only directly before the LF. For example, "a\r\n\nb" gives "a", "", "b", and
    // a final LF adds no empty line.
    if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
    lines.push_back(text.substr(start, lineEnd - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> decodeTextLines(std::string bytes) {
  const bool utf8 = takeByteOrderMark(bytes);
  return decodeLines(bytes, utf8);
}

std::vector<std::string> decodeEditedTextLines(std::string bytes) {
  const bool marked = takeByteOrderMark(bytes);
  const bool nonAscii = std::any_of(bytes.begin(), bytes.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // Pure ASCII reads the same either way. Only non-ASCII bytes that form valid UTF-8 switch the
  // reading to UTF-8; anything else is read as GBK.
  return decodeLines(bytes, marked || (nonAscii && isValidUtf8(bytes)));
}

std::string encodeTextLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += utf8ToGbk(line) + "\r\n";
  return bytes;
}

std::vector<std::string> readTextLines(const std::filesystem::path& file) {
  std::string bytes = readTextBytes(file);
  try {
    return decodeTextLines(std::move(bytes));
  } catch (const Failure& failure) {
    // The file's path goes in front of the line number and reason.
    throw Failure(file.string() + ", " + failure.what());
  }
}

void writeTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines,
                    WriteMode mode) {
  writeWholeFile(file, encodeTextLines(lines), mode);
}

}  // namespace norvel
