#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/manifest.h"
#include "platform/file_descriptor.h"

namespace norvel {

// A file of the package that is not what its manifest says, with its path below the kind's
// folder ("/" between folders) and why.
struct PackageDamage {
  std::string path;
  std::string reason;
};

// The message that stops a run whose package is damaged, naming the file:
// "安装包已损坏：<file>（<reason>）。"
std::string packageDamageMessage(const std::string& file, const std::string& reason);
inline constexpr const char kPackageDamaged[] = "安装包已损坏：";
inline constexpr const char kFileMissing[] = "缺少此文件";
inline constexpr const char kFileNotListed[] = "清单中没有此文件";
inline constexpr const char kSizeDiffers[] = "大小与清单不符";
inline constexpr const char kContentDiffers[] = "内容与清单不符";
inline constexpr const char kManifestUnreadable[] = "无法读取安装包清单 ";

// The package's manifest in its folder: nothing when there is none. Throws Failure when it is
// there but cannot be read or is not as documented.
std::optional<Manifest> readPackageManifest(const std::filesystem::path& packageFolder);

// The files the package scan listed, each by its path below the kind's folder ("/" between
// folders) with the size it found.
using ListedFiles = std::vector<std::pair<std::string, std::uint64_t>>;

// The first file of the listing the kind's section does not hold alike (missing, not listed, of
// another size), in path order; nothing when they agree.
std::optional<PackageDamage> compareListing(const std::vector<ManifestEntry>& expected,
                                            ListedFiles listed);

// Hashes the files of a copy as they land, on two threads of its own, reading each from the folder
// it was copied into (held open here, each file reached beneath it without a link), so the
// package is read only once and what is checked is what was installed. With the package's
// manifest each digest and size is compared with it. What is hashed is also sent on its way to
// the disk (a large file at once, the file system as a whole every few megabytes), so that the
// flush before the installation takes its place has less to wait for.
class CopiedFileHasher {
 public:
  CopiedFileHasher(FileDescriptor copyTop, const std::vector<ManifestEntry>* expected);
  ~CopiedFileHasher();
  CopiedFileHasher(const CopiedFileHasher&) = delete;
  CopiedFileHasher& operator=(const CopiedFileHasher&) = delete;

  // The file at path below the copy's top, of that many bytes, has been written: hash it. The
  // threads are woken once a batch of files or bytes waits, not for every file: a package of
  // many small files would otherwise cost a wake-up and a sleep for each.
  void copied(const std::string& path, std::uint64_t bytes);
  // The damage found so far in the file copied first.
  std::optional<PackageDamage> damage();
  // Waits until every file given is hashed, calling keepAnswering every few milliseconds meanwhile
  // (the last files of a package can be large); gives what was copied in path order.
  std::vector<ManifestEntry> finish(const std::function<void()>& keepAnswering = {});
  // Hashes nothing more: the files still waiting are dropped, and the threads end; a file being
  // hashed or a flush under way is waited for, calling keepAnswering meanwhile.
  void abandon(const std::function<void()>& keepAnswering = {});

 private:
  // One thread's open folder: the files come folder by folder, so the last one stays open.
  struct OpenFolder {
    FileDescriptor descriptor;
    std::string path = "\n";
    int fd = -1;
  };
  struct Waiting {
    std::size_t order;
    std::string path;
  };
  void work();
  void hashOne(const Waiting& file, OpenFolder& folder);
  void noteDamage(std::size_t order, PackageDamage found);
  void flushAlong(std::uint64_t bytes);
  void waitUntilIdle(const std::function<void()>& keepAnswering);

  FileDescriptor top_;
  std::map<std::string, const ManifestEntry*> expected_;
  bool checked_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Waiting> waiting_;
  std::size_t given_ = 0;
  std::size_t done_ = 0;
  std::size_t unsignalledFiles_ = 0;
  std::uint64_t unsignalledBytes_ = 0;
  bool ending_ = false;
  std::uint64_t unflushedBytes_ = 0;
  bool flushing_ = false;
  std::vector<ManifestEntry> hashed_;
  std::optional<PackageDamage> damage_;
  std::size_t damageOrder_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace norvel
