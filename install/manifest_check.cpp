#include "install/manifest_check.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/event_pump.h"
#include "platform/failure.h"
#include "platform/flush.h"
#include "platform/folder_open.h"
#include "platform/whole_file.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

// A batch of copied files that wakes the hashing thread: enough files that the wake-up costs
// little next to them, or enough bytes that the thread starts on a large file at once.
constexpr std::size_t kBatchFiles = 32;
constexpr std::uint64_t kBatchBytes = std::uint64_t{1} << 20;
// Every so many bytes hashed, a hashing thread flushes the file system while the copy goes on:
// the disk then writes during the copy, and the flush that the installation waits for before it
// takes its place finds little left. Small files are written together so, in few large requests.
constexpr std::uint64_t kFlushEvery = std::uint64_t{32} << 20;

}  // namespace

std::string packageDamageMessage(const std::string& file, const std::string& reason) {
  return std::string(kPackageDamaged) + file + "（" + reason + "）。";
}

std::optional<Manifest> readPackageManifest(const fs::path& packageFolder) {
  const fs::path file = packageFolder / kManifestFileName;
  std::string text;
  try {
    if (!readFileIfPresent(file, text)) return std::nullopt;
    return parseManifest(text);
  } catch (const Failure& failure) {
    throw Failure(kManifestUnreadable + file.string() + kReasonSeparator + failure.what());
  }
}

std::optional<PackageDamage> compareListing(const std::vector<ManifestEntry>& expected,
                                            ListedFiles listed) {
  std::sort(listed.begin(), listed.end());
  auto want = expected.begin();
  auto have = listed.begin();
  while (want != expected.end() || have != listed.end()) {
    if (have == listed.end() || (want != expected.end() && want->path < have->first))
      return PackageDamage{want->path, kFileMissing};
    if (want == expected.end() || have->first < want->path)
      return PackageDamage{have->first, kFileNotListed};
    if (want->size != have->second) return PackageDamage{want->path, kSizeDiffers};
    ++want;
    ++have;
  }
  return std::nullopt;
}

CopiedFileHasher::CopiedFileHasher(FileDescriptor copyTop,
                                   const std::vector<ManifestEntry>* expected)
    : top_(std::move(copyTop)), checked_(expected != nullptr) {
  if (expected != nullptr) {
    for (const ManifestEntry& entry : *expected) expected_.emplace(entry.path, &entry);
  }
  // Two: while the copy goes on one keeps up with it; the last files of a package are often
  // its largest, and then both cores hash while the copy waits for them.
  for (int i = 0; i < 2; ++i) workers_.emplace_back([this] { work(); });
}

CopiedFileHasher::~CopiedFileHasher() {
  abandon();
}

void CopiedFileHasher::copied(const std::string& path, std::uint64_t bytes) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(Waiting{given_++, path});
    ++unsignalledFiles_;
    unsignalledBytes_ += bytes;
    if (unsignalledFiles_ >= kBatchFiles || unsignalledBytes_ >= kBatchBytes) {
      wake = true;
      unsignalledFiles_ = 0;
      unsignalledBytes_ = 0;
    }
  }
  if (wake) wake_.notify_all();
}

std::optional<PackageDamage> CopiedFileHasher::damage() {
  std::lock_guard<std::mutex> lock(mutex_);
  return damage_;
}

std::vector<ManifestEntry> CopiedFileHasher::finish(const std::function<void()>& keepAnswering) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  waitUntilIdle(keepAnswering);
  std::sort(hashed_.begin(), hashed_.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
  return std::move(hashed_);
}

void CopiedFileHasher::abandon(const std::function<void()>& keepAnswering) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    done_ += waiting_.size();
    waiting_.clear();
  }
  wake_.notify_all();
  waitUntilIdle(keepAnswering);
}

// A file being hashed, or a flush under way, is waited for with the events handled.
void CopiedFileHasher::waitUntilIdle(const std::function<void()>& keepAnswering) {
  waitAnswering(
      [&](std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> lock(mutex_);
        return idle_.wait_for(lock, most, [&] { return done_ == given_; });
      },
      keepAnswering);
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void CopiedFileHasher::work() {
  OpenFolder folder;
  // A thread sleeps only when nothing waits: what comes while it hashes is taken without a
  // wake-up.
  for (;;) {
    Waiting file;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      file = std::move(waiting_.front());
      waiting_.pop_front();
    }
    hashOne(file, folder);
    std::lock_guard<std::mutex> lock(mutex_);
    if (++done_ == given_) idle_.notify_all();
  }
}

void CopiedFileHasher::noteDamage(std::size_t order, PackageDamage found) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (damage_ && damageOrder_ < order) return;
  damage_ = std::move(found);
  damageOrder_ = order;
}

// Only one thread flushes at a time, and none once the copy has ended: the installation's own
// flush follows. A failure here is left for that flush to find and report.
void CopiedFileHasher::flushAlong(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    unflushedBytes_ += bytes;
    if (unflushedBytes_ < kFlushEvery || flushing_ || ending_) return;
    unflushedBytes_ = 0;
    flushing_ = true;
  }
  flushFolderTree(top_.get());
  std::lock_guard<std::mutex> lock(mutex_);
  flushing_ = false;
}

void CopiedFileHasher::hashOne(const Waiting& file, OpenFolder& folder) {
  const std::string& path = file.path;
  const size_t cut = path.find_last_of('/');
  const std::string parent = cut == std::string::npos ? "" : path.substr(0, cut);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  try {
    if (parent != folder.path) {
      folder.descriptor = parent.empty() ? FileDescriptor() : openFolderBeneath(top_.get(), parent);
      if (!parent.empty() && !folder.descriptor.valid()) throw PathFailure(parent, errno);
      folder.fd = parent.empty() ? top_.get() : folder.descriptor.get();
      folder.path = parent;
    }
    ManifestEntry entry = hashFileAt(folder.fd, name, path, path, AfterHashing::StartWriteback);
    std::optional<PackageDamage> found;
    if (checked_) {
      auto wanted = expected_.find(path);
      if (wanted == expected_.end()) {
        found = PackageDamage{path, kFileNotListed};
      } else if (wanted->second->size != entry.size) {
        found = PackageDamage{path, kSizeDiffers};
      } else if (wanted->second->digest != entry.digest) {
        found = PackageDamage{path, kContentDiffers};
      }
    }
    if (found) noteDamage(file.order, std::move(*found));
    const std::uint64_t size = entry.size;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hashed_.push_back(std::move(entry));
    }
    flushAlong(size);
  } catch (const PathFailure& failure) {
    folder.path = "\n";
    // Without a manifest nothing is checked: the file is only left out of the record.
    if (checked_) noteDamage(file.order, PackageDamage{path, failure.reason()});
  }
}

}  // namespace norvel
