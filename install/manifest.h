#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "run/form.h"

namespace norvel {

// The package's manifest, beside SF.txt: what every file of each kind's folder must be.
inline constexpr const char kManifestFileName[] = "norvel-manifest.txt";
// The manifest of what an installation copied, kept in its folder under a hidden name, which the
// installed programs never open. The name sorts before the unfinished-run mark, which a removal
// of the folder takes away last, so that a removal ended between the two leaves the mark.
inline constexpr const char kInstalledManifestName[] = ".norvel-setup-files";

// One file: its path below its kind's folder ("/" between folders), size and digest.
struct ManifestEntry {
  std::string path;
  std::uint64_t size = 0;
  Sha256Digest digest{};
};

// In the record of what was installed, a file of the package that could not be copied stands with
// the size the package scan found and, where no package manifest gives its digest, a digest of
// zeros (which no content hashes to): it is missing, and a repair takes the package's file of that
// size for it.
bool digestUnknown(const ManifestEntry& entry);

// The files of each kind, by the name of the kind's folder (服务器, 客户机), each list in path
// order.
//
// The text form, UTF-8 with LF line ends:
//   # comment lines and empty lines are passed over
//   [<kind's folder>]
//   <SHA-256 in 64 hexadecimal digits> <size in decimal bytes> <path>
// The path is the rest of the line after the second space, so it may hold spaces; names holding
// a line end cannot be listed.
struct Manifest {
  std::map<std::string, std::vector<ManifestEntry>> kinds;

  // The kind's files, nothing when the manifest has no section for it.
  const std::vector<ManifestEntry>* section(const std::string& kindFolder) const;
};

// The manifest as text.
std::string manifestText(const Manifest& manifest);
// The manifest a text holds. Throws Failure naming the line that is not as documented.
Manifest parseManifest(const std::string& text);

// The files of a folder tree as the package scan lists them: ordinary files whose names do not
// begin with ".", in every folder below (hidden folders included); links and special entries are
// passed over, nothing is followed. Each is opened through its folder's descriptor.
struct TreeFile {
  std::string path;  // below the top, "/" between folders
  int folderFd;      // open while visit runs
  std::string name;
  bool hidden = false;  // a hidden name, given only when hidden files are asked for
  // What the entry is: an ordinary file, or (only when asked for) a link, FIFO, socket or device,
  // which is never followed nor opened.
  std::filesystem::file_type type = std::filesystem::file_type::regular;
};
using TreeVisitor = std::function<void(const TreeFile&)>;
// What a visit gives besides the ordinary files whose names are not hidden.
struct TreeVisit {
  bool withHidden = false;  // hidden files too, marked so
  bool withOthers = false;  // links, FIFOs, sockets and devices too, as what they are
};
// Visits every file below the open folder top, in path order, staying beneath it: no link is
// followed and no mount point entered (a folder of another mount is given as what it is, with
// withOthers, else passed over). Throws Failure naming the folder that cannot be read.
void visitTreeFiles(int top, const std::filesystem::path& shown, const TreeVisitor& visit,
                    TreeVisit what = {});

// What hashFileAt does with the file besides hashing it.
enum class AfterHashing {
  Nothing,
  // Starts writing the file to the disk (startWriteback) when it is large: for a file just
  // copied into an installation that is flushed whole before it takes its place.
  StartWriteback,
};

// The digest and size of the file name in the open folder folderFd, never through a link.
// Throws Failure naming shown.
ManifestEntry hashFileAt(int folderFd, const std::string& name, const std::string& path,
                         const std::string& shown, AfterHashing after = AfterHashing::Nothing);

// Every file below the folder, hashed: one kind's section of a manifest.
std::vector<ManifestEntry> hashTree(const std::filesystem::path& folder);

// The manifest of a package folder: a section for each kind's folder it holds.
Manifest packageManifest(const std::filesystem::path& packageFolder);

// A file the installed programs change in use, with its path below the install folder: the
// settings databases, UserInfo.txt, setupath.txt and, on a server, whatever lies in SerFile. Its
// changes are the installation's data, never damage. Letter case does not count, as under Wine.
bool isDataFile(InstallationKind kind, const std::string& path);

// The name of the kind's folder in the package, which names its section.
const char* kindFolderName(InstallationKind kind);

}  // namespace norvel
