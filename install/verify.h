#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "install/manifest.h"
#include "run/form.h"

namespace norvel {

// How a file of an installation differs from what was installed.
enum class FileChange { Changed, Missing, Added };

struct FileDifference {
  std::string path;  // below the install folder, "/" between folders
  FileChange change;
};

// The hidden name a repair gives a file while it writes it, beside the file: a repair that was
// ended leaves it, and the next one removes it.
inline constexpr const char kRepairSuffix[] = ".norvel-repair";
std::string repairTemporaryName(const std::string& name);

// What an installation holds against the record it kept of what was installed.
struct InstallationCheck {
  InstallationKind kind = InstallationKind::Client;
  std::vector<ManifestEntry> record;
  std::vector<FileDifference> program;       // damage: program files changed, missing or added
  std::vector<FileDifference> data;          // the files the installed programs change in use
  std::vector<std::string> repairLeftovers;  // temporaries of an ended repair (paths as above)
  std::size_t filesChecked = 0;

  bool asInstalled() const { return program.empty(); }
  // The program files a repair restores: the changed and the missing ones.
  std::vector<std::string> toRestore() const;
};

// The reason an installation cannot be compared: it kept no record (an earlier version installed
// it) or the record cannot be read.
inline constexpr const char kNoRecord[] = "安装文件夹中没有安装时的文件记录，无法检查";

// Compares every file below the install folder, open as top (installFolder names it for a
// person), with the record kept there: a file of another size or digest is changed (the size is
// compared first, so that a file whose size already differs is not read), a recorded one not
// there is missing, one not recorded is added, and so is every link, FIFO, socket, device and
// mount point found there; the data files are listed apart. Reads only, never beyond a link or a
// mount point. Throws Failure (kNoRecord …) when there is no usable record, and Failure naming a
// folder that cannot be read.
InstallationCheck checkInstallation(int top, const std::filesystem::path& installFolder);

}  // namespace norvel
