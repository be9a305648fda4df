/*
 * Moves whole buffers through a descriptor: each loop retries after EINTR, stops at the first
 * other failure and gives its errno, or gives 0.
 */
#include "platform/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace norvel {

int writeAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t written = ::write(fd, data + done, size - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

int readAll(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Zero bytes means end of input. Whatever was appended before a failed read stays in bytes.
    if (got == 0) return 0;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace norvel
