#pragma once

#include <filesystem>
#include <string>

namespace norvel {

// The single-instance lock: an advisory lock (flock) on a per-user file in $XDG_RUNTIME_DIR (else
// /tmp), held for the life of the object, so a crash never leaves a stale lock.
class InstanceLock {
 public:
  explicit InstanceLock(std::filesystem::path file = defaultFile()) : file_(std::move(file)) {}
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock. Returns false when another instance holds it (PrevInstance is then true).
  bool acquire();

  static std::filesystem::path defaultFile();

 private:
  std::filesystem::path file_;
  int fd_ = -1;
};

}  // namespace norvel
