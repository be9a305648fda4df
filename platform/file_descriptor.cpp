/*
 * Owns one descriptor. Destruction or move assignment closes the one it holds, and a move leaves
 * its source at -1, so only one object ever closes it.
 */
#include "platform/file_descriptor.h"

#include <unistd.h>

namespace norvel {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int FileDescriptor::close() {
  int result = ::close(fd_);
  fd_ = -1;
  return result;
}

}  // namespace norvel
