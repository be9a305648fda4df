#pragma once

#include <cstddef>

namespace norvel {

// An open file descriptor, closed when the object goes, however the scope ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;

  int get() const { return fd_; }
  // Closes now, so that a late write error (reported by close) is not lost; gives close's result.
  // The descriptor is released even when close reports an error.
  int close();

 private:
  int fd_;
};

// Writes all the bytes, going on after interruptions. Gives 0, or the errno of the write that
// failed.
int writeAll(int fd, const char* data, std::size_t size);

}  // namespace norvel
