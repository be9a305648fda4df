#include "platform/folder_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr const char kOthersMayChangeStart[] = "文件夹 ";
constexpr const char kOthersMayChangeEnd[] = " 可被其他用户修改";

// As the kernel allows when it resolves a path itself.
constexpr int kMostLinks = 40;

bool ownerTrusted(const struct stat& info) {
  return info.st_uid == 0 || info.st_uid == ::geteuid();
}

bool othersMayWrite(const struct stat& info) {
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
}

bool sticky(const struct stat& info) {
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) != 0;
}

// The parts of a path in order, "/" and empty parts left out.
void pushParts(std::deque<std::string>& parts, const fs::path& path) {
  std::deque<std::string> front;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) front.push_back(part.string());
  }
  parts.insert(parts.begin(), front.begin(), front.end());
}

fs::path joined(const std::deque<std::string>& parts) {
  fs::path path;
  for (const std::string& part : parts) path /= part;
  return path;
}

FileDescriptor openPath(int at, const char* name) {
  return FileDescriptor(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// One folder on the way, open, with what the walk knows of it.
struct Step {
  FileDescriptor fd;
  fs::path path;
  bool sticky = false;
};

class Walk {
 public:
  TrustedWalk run(const fs::path& path) {
    pushParts(parts_, fs::absolute(path));
    if (!enter(openPath(AT_FDCWD, "/"), "/")) return finish();
    int links = 0;
    while (!parts_.empty()) {
      const std::string name = parts_.front();
      parts_.pop_front();
      if (name == ".") continue;
      if (name == "..") {
        if (steps_.size() > 1) steps_.pop_back();
        continue;
      }
      struct stat info {};
      if (::fstatat(top().fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) parts_.push_front(name);
        stop(errno == ENOENT ? 0 : errno);
        break;
      }
      if (S_ISLNK(info.st_mode)) {
        if (++links > kMostLinks) {
          stop(ELOOP);
          break;
        }
        if (top().sticky && !ownerTrusted(info)) {
          result_.untrusted = top().path / name;
          break;
        }
        if (!follow(name)) break;
        continue;
      }
      if (!S_ISDIR(info.st_mode)) {
        stop(ENOTDIR);
        break;
      }
      if (!enter(openPath(top().fd.get(), name.c_str()), top().path / name)) break;
    }
    return finish();
  }

 private:
  Step& top() { return steps_.back(); }

  // Takes the folder opened as the next step, once it has been judged; false when the walk ends.
  bool enter(FileDescriptor fd, const fs::path& path) {
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
      stop(errno);
      return false;
    }
    if (!ownerTrusted(info) || othersMayWrite(info)) {
      result_.untrusted = path;
      return false;
    }
    steps_.push_back({std::move(fd), path, sticky(info)});
    return true;
  }

  // Puts the link's target in front of the parts still to walk; an absolute one starts at "/".
  bool follow(const std::string& name) {
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlinkat(top().fd.get(), name.c_str(), target.data(), PATH_MAX);
    if (length <= 0) {
      stop(length < 0 ? errno : ENOENT);
      return false;
    }
    const fs::path to(std::string(target.data(), static_cast<size_t>(length)));
    pushParts(parts_, to);
    if (to.is_absolute()) steps_.resize(1);
    return true;
  }

  void stop(int error) { result_.error = error; }

  TrustedWalk finish() {
    if (!steps_.empty()) result_.reached = top().path;
    result_.missing = joined(parts_);
    if (!steps_.empty() && result_.untrusted.empty() && !result_.error) {
      // A descriptor that lists and reads; a folder that may only be searched keeps its path one.
      FileDescriptor readable(
          ::openat(top().fd.get(), ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      result_.folder = readable.valid() ? std::move(readable) : std::move(top().fd);
    }
    return std::move(result_);
  }

  std::deque<std::string> parts_;
  std::vector<Step> steps_;
  TrustedWalk result_;
};

}  // namespace

TrustedWalk walkTrusted(const fs::path& path) {
  return Walk().run(path);
}

bool othersControl(int folderFd) {
  struct stat info {};
  return ::fstat(folderFd, &info) != 0 || !ownerTrusted(info) || othersMayWrite(info);
}

std::optional<fs::path> folderOthersMayChange(const fs::path& path) {
  TrustedWalk walk = walkTrusted(path);
  if (walk.untrusted.empty()) return std::nullopt;
  return walk.untrusted;
}

std::string othersMayChangeReason(const std::string& folder) {
  return kOthersMayChangeStart + folder + kOthersMayChangeEnd;
}

}  // namespace norvel
