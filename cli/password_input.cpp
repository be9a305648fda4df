#include "cli/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/command_context.h"
#include "platform/failure.h"
#include "platform/text_encoding.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kPasswordFileUnreadable[] = "无法读取密码文件 ";
constexpr const char kPasswordStdinUnreadable[] = "无法从标准输入读取密码";
constexpr const char kPasswordPrompt[] = "系统管理员的密码: ";
constexpr const char kPasswordNotUtf8[] = "密码不是有效的 UTF-8 文本，请用 UTF-8 编码输入密码";

// The first line without its line end. The buffer is wiped: it held the password.
std::optional<std::string> readFirstLine(std::FILE* stream) {
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t length = ::getline(&buffer, &capacity, stream);
  std::optional<std::string> line;
  if (length >= 0) {
    line.emplace(buffer, static_cast<size_t>(length));
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  }
  if (buffer != nullptr) {
    ::explicit_bzero(buffer, capacity);
    std::free(buffer);
  }
  return line;
}

// Reads a line typed at a terminal without echoing it.
std::optional<std::string> readHiddenLine(const CliConsole& console) {
  int fd = ::fileno(console.in);
  termios saved{};
  bool terminal = ::isatty(fd) && ::tcgetattr(fd, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    std::fputs(kPasswordPrompt, console.err);
    std::fflush(console.err);
  }
  std::optional<std::string> line = readFirstLine(console.in);
  if (terminal) {
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", console.err);
  }
  return line;
}

// The password as read, refused when it is not UTF-8 text: bytes of another encoding would be
// stored as they stand, and the installed programs would never match what the administrator types.
std::string utf8Password(std::optional<std::string> line) {
  if (line && !isValidUtf8(*line)) {
    ::explicit_bzero(line->data(), line->size());
    throw UsageError(kPasswordNotUtf8);
  }
  return line.value_or("");
}

}  // namespace

std::optional<std::string> readPassword(const CliOptions& options,
                                        const CliEnvironment& environment,
                                        const CliConsole& console) {
  // An empty input gives an empty password, which the settings check then refuses with the
  // window's own message.
  if (options.passwordFromStdin) {
    std::optional<std::string> line = readHiddenLine(console);
    if (!line && std::ferror(console.in)) throw UsageError(kPasswordStdinUnreadable);
    return utf8Password(std::move(line));
  }
  if (!options.passwordFile) return std::nullopt;
  fs::path file = fromWorkingFolder(environment, *options.passwordFile);
  std::FILE* stream = std::fopen(file.c_str(), "re");
  if (stream == nullptr) {
    throw UsageError(kPasswordFileUnreadable + file.string() + kReasonSeparator +
                     systemErrorText(errno));
  }
  std::optional<std::string> line = readFirstLine(stream);
  std::fclose(stream);
  return utf8Password(std::move(line));
}

}  // namespace norvel
