/*
 * Builds, writes and reads manifests, which list each package kind's files by path with size and
 * SHA-256 digest. visitFolder walks a tree through open folder descriptors, entering only folders
 * it can open beneath the current one; hashTree hashes each ordinary file it gives with
 * hashFileAt, and packageManifest does so for each kind folder present. manifestText and
 * parseManifest turn a Manifest into text and back, the parse sorting each section by path.
 */
#include "install/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>

#include "install/startup.h"
#include "platform/entry_access.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/flush.h"
#include "platform/folder_listing.h"
#include "platform/folder_open.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

// Both header lines start with "#", so parseManifest passes over them when it reads the text back.
constexpr const char kHeader[] =
    "# norvel-setup manifest 1\n"
    "# [<kind's folder>], then one line a file: <SHA-256> <size in bytes> <path below the "
    "folder>\n";
constexpr const char kBadLine[] = "清单格式有误，第 ";
constexpr const char kBadLineEnd[] = " 行";
constexpr const char kNotOrdinary[] = "不是普通文件";
constexpr const char kLineEndInName[] = "文件名中含有换行符，不能列入清单";
// A file this large is worth a write request of its own; smaller ones are left to the flush of
// the whole installation, which writes them together in fewer, larger requests. Started file by
// file, 20,000 small files cost 20,000 small requests: half a second of processor time more on a
// virtual machine, where each request is a trip out of the guest.
constexpr std::uint64_t kWritebackFrom = 1 << 20;

// Each byte goes through unsigned char, since tolower given a negative char, as UTF-8 name bytes
// would be, is undefined.
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Reads "<digest> <size> <path>"; false when the line is not so.
bool parseEntry(const std::string& line, ManifestEntry& entry) {
  // For "<digest> 42 bin/a b.exe" the first space ends the digest, the second ends the size, and
  // the path is all the rest, spaces included.
  const size_t afterDigest = line.find(' ');
  if (afterDigest == std::string::npos) return false;
  const size_t afterSize = line.find(' ', afterDigest + 1);
  // A line that ends at its second space has no path and is refused.
  if (afterSize == std::string::npos || afterSize + 1 >= line.size()) return false;
  const std::string size = line.substr(afterDigest + 1, afterSize - afterDigest - 1);
  // At most 19 decimal digits stay below 2^64, so stoull cannot overflow; signs, spaces and an
  // empty size are refused.
  if (size.empty() || size.size() > 19 ||
      !std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  entry.size = std::stoull(size);
  entry.path = line.substr(afterSize + 1);
  return parseHexDigest(line.substr(0, afterDigest), entry.digest);
}

void visitFolder(int folderFd, const std::string& path, const fs::path& shown,
                 const TreeVisitor& visit, TreeVisit what) {
  std::vector<FolderEntry> entries;
  if (int error = listFolder(folderFd, entries)) throw PathFailure(shown.string(), error);
  for (const FolderEntry& entry : entries) {
    const std::string below = path.empty() ? entry.name : path + "/" + entry.name;
    const bool hidden = entry.name.front() == '.';
    if (entry.type == fs::file_type::directory) {
      // Folders are entered even when their names are hidden; only hidden files are filtered.
      FileDescriptor inner = openFolderBeneath(folderFd, entry.name);
      if (inner.valid()) {
        visitFolder(inner.get(), below, shown / entry.name, visit, what);
      } else if (errno != EXDEV) {
        throw PathFailure((shown / entry.name).string(), placeErrorText(errno));
      } else if (what.withOthers) {
        visit({below, folderFd, entry.name, hidden, entry.type});
      }
    } else if (entry.type == fs::file_type::regular ? (what.withHidden || !hidden)
                                                    : what.withOthers) {
      visit({below, folderFd, entry.name, hidden, entry.type});
    }
  }
}

}  // namespace

bool digestUnknown(const ManifestEntry& entry) {
  return entry.digest == Sha256Digest{};
}

const std::vector<ManifestEntry>* Manifest::section(const std::string& kindFolder) const {
  auto found = kinds.find(kindFolder);
  return found == kinds.end() ? nullptr : &found->second;
}

// Sections come out in the map's key order, each entry on its own LF-ended line in the order held.
std::string manifestText(const Manifest& manifest) {
  std::string text = kHeader;
  for (const auto& [kind, entries] : manifest.kinds) {
    text += "[" + kind + "]\n";
    for (const ManifestEntry& entry : entries) {
      text += hexDigest(entry.digest) + " " + std::to_string(entry.size) + " " + entry.path + "\n";
    }
  }
  return text;
}

Manifest parseManifest(const std::string& text) {
  Manifest manifest;
  std::vector<ManifestEntry>* section = nullptr;
  size_t start = 0;
  // Blank and comment lines are counted too, so an error names the line as an editor shows it; a
  // last line without a line end is still read.
  for (size_t number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Dropping a trailing CR lets a file saved with CR LF parse alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    ManifestEntry entry;
    // A header needs a name between the brackets, so "[]" is refused; a name given twice adds to
    // the same section.
    if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
      section = &manifest.kinds[line.substr(1, line.size() - 2)];
    } else if (section != nullptr && parseEntry(line, entry)) {
      section->push_back(std::move(entry));
    } else {
      throw Failure(kBadLine + std::to_string(number) + kBadLineEnd);
    }
  }
  // Sorting here gives each section path order whatever order the text had; duplicate paths are
  // kept.
  for (auto& [kind, entries] : manifest.kinds) {
    std::sort(entries.begin(), entries.end(),
              [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
  }
  return manifest;
}

void visitTreeFiles(int top, const fs::path& shown, const TreeVisitor& visit, TreeVisit what) {
  visitFolder(top, "", shown, visit, what);
}

ManifestEntry hashFileAt(int folderFd, const std::string& name, const std::string& path,
                         const std::string& shown, AfterHashing after) {
  FileDescriptor file = openForReadingAt(folderFd, name);
  if (!file.valid()) throw PathFailure(shown, errno);
  // The opened descriptor is checked, not the name, so the check and the hash concern the same
  // file; the size recorded is what hashing read.
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throw PathFailure(shown, errno);
  if (!S_ISREG(status.st_mode)) throw PathFailure(shown, kNotOrdinary);
  ManifestEntry entry{path, 0, {}};
  if (int error = hashDescriptor(file.get(), entry.digest, entry.size))
    throw PathFailure(shown, error);
  // Only files of at least 1,048,576 bytes start their own writeback.
  if (after == AfterHashing::StartWriteback && entry.size >= kWritebackFrom)
    startWriteback(file.get());
  return entry;
}

std::vector<ManifestEntry> hashTree(const fs::path& folder) {
  FileDescriptor top = openNamedFolder(folder);
  if (!top.valid()) throw PathFailure(folder.string(), errno);
  std::vector<ManifestEntry> entries;
  visitTreeFiles(top.get(), folder, [&](const TreeFile& file) {
    const std::string shown = (folder / file.path).string();
    // A path holding CR or LF could not fit on one manifest line, so it is refused.
    if (file.path.find_first_of("\r\n") != std::string::npos)
      throw PathFailure(shown, kLineEndInName);
    entries.push_back(hashFileAt(file.folderFd, file.name, file.path, shown));
  });
  std::sort(entries.begin(), entries.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
  return entries;
}

Manifest packageManifest(const fs::path& packageFolder) {
  Manifest manifest;
  for (const char* kind : {kServerPackageFolder, kClientPackageFolder}) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable kind folder leave its section out
    // instead of throwing.
    if (fs::is_directory(packageFolder / kind, error)) {
      manifest.kinds[kind] = hashTree(packageFolder / kind);
    }
  }
  return manifest;
}

bool isDataFile(InstallationKind kind, const std::string& path) {
  // "Date/Unit.MDB" folds to "date/unit.mdb" and counts; any .mdb below date/, however deep,
  // counts, but the two text files only at the top.
  const std::string folded = lowerCase(path);
  if (folded == "userinfo.txt" || folded == "setupath.txt") return true;
  if (folded.rfind("date/", 0) == 0 && folded.size() > 4 &&
      folded.compare(folded.size() - 4, 4, ".mdb") == 0) {
    return true;
  }
  return kind == InstallationKind::Server && folded.rfind("serfile/", 0) == 0;
}

const char* kindFolderName(InstallationKind kind) {
  return kind == InstallationKind::Server ? kServerPackageFolder : kClientPackageFolder;
}

}  // namespace norvel
