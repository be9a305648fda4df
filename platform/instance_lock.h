#pragma once

#include <filesystem>
#include <string>

namespace norvel {

// The single-instance lock: an advisory lock (flock) on a per-user file, held for the life of the
// object, so a crash never leaves a stale lock. The file lives in $XDG_RUNTIME_DIR, for root
// without one in /run/norvel-setup, else in a folder of the user's own (rwx------) under
// $XDG_STATE_HOME: never where another user could make it first or remove it.
class InstanceLock {
 public:
  explicit InstanceLock(std::filesystem::path file = defaultFile()) : file_(std::move(file)) {}
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock, making its folder when it is missing. Returns false when another instance
  // holds it (PrevInstance is then true). Throws PathFailure naming the lock file when the lock
  // cannot be had at all (its folder may be changed by another user, or the file cannot be
  // made): the program never runs without holding it, and says which of the two kept it.
  bool acquire();

  static std::filesystem::path defaultFile();

 private:
  std::filesystem::path file_;
  int fd_ = -1;
};

}  // namespace norvel
