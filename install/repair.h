#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "install/verify.h"
#include "platform/install_log.h"

namespace norvel {

// A program file a repair could not restore, and why.
struct UnrestoredFile {
  std::string path;
  std::string reason;
};

struct RepairOutcome {
  std::vector<std::string> restored;
  std::vector<UnrestoredFile> failed;
};

// Why a file is not taken from the package: the package's manifest holds another file there
// (another version of the package), or the package's file is not what was installed.
inline constexpr const char kPackageHoldsAnother[] = "安装包中的此文件与安装时的不同";

// Where a repair takes the program files from: the kind's folder of the package, and the kind's
// section of the package's manifest (nothing when the package has none).
struct RepairSource {
  std::filesystem::path kindFolder;
  const std::vector<ManifestEntry>* manifest = nullptr;
};

// Restores the changed and missing program files the check found, each from the package through
// the platform's one replacement of a file (replaceEntryAt): the package's file is copied into a
// hidden temporary beside the installed one while it is hashed, and only a copy that is byte for
// byte what was installed (and what the package's manifest lists) is flushed and renamed over the
// installed file. Every other file of the installation,
// the data files and the settings among them, stays as it is. A repair ended part way leaves each
// file old or new; the temporaries it leaves are removed by the next one. Each step is logged.
// The install folder is the one open as installTop (installFolder names it for a person), as the
// installation's gate handed it over: nothing is written outside it, nor through a link.
RepairOutcome repairInstallation(int installTop, const std::filesystem::path& installFolder,
                                 const InstallationCheck& check, const RepairSource& source,
                                 InstallLog& log);

}  // namespace norvel
