#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

std::string readWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure(file.string() + ": " + systemErrorText(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw Failure(file.string() + ": read error");
  return bytes.str();
}

}  // namespace

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t lineEnd = end;
    if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
    lines.push_back(text.substr(start, lineEnd - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> decodeTextLines(std::string bytes) {
  bool utf8 = bytes.compare(0, 3, kUtf8ByteOrderMark) == 0;
  if (utf8) bytes.erase(0, 3);
  std::vector<std::string> lines = splitLines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    try {
      if (!utf8) {
        lines[i] = gbkToUtf8(lines[i]);
      } else if (!isValidUtf8(lines[i])) {
        throw Failure("text is not valid UTF-8");
      }
    } catch (const Failure& failure) {
      throw Failure("line " + std::to_string(i + 1) + ": " + failure.what());
    }
  }
  return lines;
}

std::string encodeTextLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += utf8ToGbk(line) + "\r\n";
  return bytes;
}

std::vector<std::string> readTextLines(const std::filesystem::path& file) {
  std::string bytes = readWholeFile(file);
  try {
    return decodeTextLines(std::move(bytes));
  } catch (const Failure& failure) {
    throw Failure(file.string() + ", " + failure.what());
  }
}

void writeTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines,
                    WriteMode mode) {
  std::string bytes = encodeTextLines(lines);

  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::Append ? O_APPEND : O_TRUNC);
  FileDescriptor fd(::open(file.c_str(), flags, 0644));
  if (fd.get() < 0) throw Failure(file.string() + ": " + systemErrorText(errno));
  if (int error = writeAll(fd.get(), bytes.data(), bytes.size())) {
    throw Failure(file.string() + ": " + systemErrorText(error));
  }
  if (fd.close() != 0) throw Failure(file.string() + ": " + systemErrorText(errno));
}

}  // namespace norvel
