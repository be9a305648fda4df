#include "install/manifest_check.h"

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"
#include "platform/folder_open.h"
#include "platform/whole_file.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

// A batch of copied files that wakes the hashing thread: enough files that the wake-up costs
// little next to them, or enough bytes that the thread starts on a large file at once.
constexpr std::size_t kBatchFiles = 32;
constexpr std::uint64_t kBatchBytes = std::uint64_t{1} << 20;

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
  worker_ = std::thread([this] { work(); });
}

CopiedFileHasher::~CopiedFileHasher() {
  if (worker_.joinable()) finish();
}

void CopiedFileHasher::copied(const std::string& path, std::uint64_t bytes) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(path);
    ++unsignalledFiles_;
    unsignalledBytes_ += bytes;
    if (unsignalledFiles_ >= kBatchFiles || unsignalledBytes_ >= kBatchBytes) {
      wake = true;
      unsignalledFiles_ = 0;
      unsignalledBytes_ = 0;
    }
  }
  if (wake) wake_.notify_one();
}

std::optional<PackageDamage> CopiedFileHasher::damage() {
  std::lock_guard<std::mutex> lock(mutex_);
  return damage_;
}

std::vector<ManifestEntry> CopiedFileHasher::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
  std::sort(hashed_.begin(), hashed_.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
  return std::move(hashed_);
}

void CopiedFileHasher::work() {
  // The files come folder by folder: the last folder stays open for the next file.
  FileDescriptor folder;
  std::string folderPath = "\n";
  int folderFd = -1;
  // It sleeps only when nothing waits: what comes while it hashes is taken without a wake-up.
  for (;;) {
    std::deque<std::string> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      batch.swap(waiting_);
    }
    for (const std::string& path : batch) hashOne(path, folderFd, folderPath, folder);
  }
}

void CopiedFileHasher::hashOne(const std::string& path, int& folderFd, std::string& folderPath,
                               FileDescriptor& folder) {
  const size_t cut = path.find_last_of('/');
  const std::string parent = cut == std::string::npos ? "" : path.substr(0, cut);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::optional<PackageDamage> found;
  try {
    if (parent != folderPath) {
      folder = parent.empty() ? FileDescriptor() : openFolderBeneath(top_.get(), parent);
      if (!parent.empty() && !folder.valid()) throw PathFailure(parent, errno);
      folderFd = parent.empty() ? top_.get() : folder.get();
      folderPath = parent;
    }
    ManifestEntry entry = hashFileAt(folderFd, name, path, path);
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
    std::lock_guard<std::mutex> lock(mutex_);
    hashed_.push_back(std::move(entry));
    if (found && !damage_) damage_ = found;
  } catch (const PathFailure& failure) {
    folderPath = "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a manifest nothing is checked: the file is only left out of the record.
    if (checked_ && !damage_) damage_ = PackageDamage{path, failure.reason()};
  }
}

}  // namespace norvel
