#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

constexpr const char kNotOrdinary[] = "not an ordinary file";
constexpr int kNotOrdinaryError = -1;

// Reads everything from an open ordinary file. Gives 0, the errno of a failed call, or
// kNotOrdinaryError when the descriptor is not an ordinary file.
int readOrdinary(int fd, std::string& bytes) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return kNotOrdinaryError;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    bytes.append(buffer, static_cast<size_t>(got));
  }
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
    if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
    lines.push_back(text.substr(start, lineEnd - start));
    start = end + 1;
  }
  return lines;
}

std::string readOrdinaryFile(const std::filesystem::path& file) {
  // Looked at before it is opened, so that no device is ever opened; the open does not wait on a
  // pipe put there meanwhile, and what was opened is looked at again.
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) {
    throw Failure(file.string() + ": " + systemErrorText(errno));
  }
  if (!S_ISREG(info.st_mode)) throw NotOrdinaryFile(file.string() + ": " + kNotOrdinary);
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) throw Failure(file.string() + ": " + systemErrorText(errno));
  std::string bytes;
  const int error = readOrdinary(fd.get(), bytes);
  if (error == kNotOrdinaryError) throw NotOrdinaryFile(file.string() + ": " + kNotOrdinary);
  if (error != 0) throw Failure(file.string() + ": " + systemErrorText(error));
  return bytes;
}

std::vector<std::string> decodeTextLines(std::string bytes) {
  const bool utf8 = takeByteOrderMark(bytes);
  return decodeLines(bytes, utf8);
}

std::vector<std::string> decodeEditedTextLines(std::string bytes) {
  const bool marked = takeByteOrderMark(bytes);
  const bool nonAscii = std::any_of(bytes.begin(), bytes.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return decodeLines(bytes, marked || (nonAscii && isValidUtf8(bytes)));
}

std::string encodeTextLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += utf8ToGbk(line) + "\r\n";
  return bytes;
}

std::vector<std::string> readTextLines(const std::filesystem::path& file) {
  std::string bytes = readOrdinaryFile(file);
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
