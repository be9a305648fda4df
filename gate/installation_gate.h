#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gate/installation_status.h"
#include "platform/file_descriptor.h"
#include "run/run_environment.h"
#include "system/uninstall.h"

namespace norvel {

// The one refusal of a place that someone other than the caller and root controls (root with an
// ordinary user's prefix or HOME, say), the same from every command: "文件夹 <folder>
// 可被其他用户修改，不能在这里操作。" with the folder in Windows form.
std::string placeRefusal(const std::filesystem::path& folder);

// Where an installation of these surroundings leaves its traces, and where its start entries are.
InstallationPlaces installationPlaces(const RunSurroundings& surroundings);
AutostartPlaces autostartPlaces(const RunSurroundings& surroundings);

// The one judgement of the places a command touches: the first folder on the way to one of them
// (the prefix, the login entry folder, the log folder, then the further places given) that
// someone other than the caller and root controls, as walkTrusted judges it; empty when none.
std::filesystem::path untrustedPlace(const InstallationPlaces& places,
                                     const std::vector<std::filesystem::path>& further = {});

// The places an installation into installFolder (Windows form, as its box holds it) touches,
// judged before its run opens the log: the prefix, the login entry folder, the log folder and the
// folder the install folder sits in. Gives the run's own refusal, "文件夹 <folder>
// 可被其他用户修改，不能安装到这里。", or nothing. The window's and the command's install both
// ask it before they start the run.
std::optional<std::string> installRefusal(const RunSurroundings& surroundings,
                                          const std::string& installFolder);

// The places the removal of the client's start entries touches (the prefix's registry store, the
// login entry folders, the log folder), judged before its log is opened: placeRefusal, or
// nothing. The window's uninstall button and the command's plain uninstall both ask it.
std::optional<std::string> startEntriesRefusal(const RunSurroundings& surroundings);

// An installation found and judged once for every command: what it holds, as status reports it,
// and the install folder and the folder it sits in (where its staging folders lie) held open from
// the judgement to the command's last write. A command works only through these descriptors.
struct GuardedInstallation {
  InstallationStatus status;
  FileDescriptor parent;  // the folder the install folder sits in; invalid when it is not there
  FileDescriptor folder;  // the install folder; invalid when it is not there
  std::string refusal;    // why no command may work here; empty when every place may be used
  // The staging leftovers' names in the folder open as parent, in the order of
  // status.stagingLeftovers.
  std::vector<std::string> leftoverNames;

  bool refused() const { return !refusal.empty(); }
};

// Finds the installation of the places (in the folder given, else in the folder the prefix's Run
// value names, else in the window's default folder) and judges every place a command touches
// along its whole path (walkTrusted): the prefix, the login entry folder, the log folder, and the
// install folder's way. Refused: a place another user controls (placeRefusal), an install folder
// that is a link ("安装文件夹 … 是符号连接，不能在这里操作。"). The staging folders and the
// replaced installation an ended run left beside the install folder are listed among the status's
// staging leftovers. Reads only; never starts Wine.
GuardedInstallation findInstallation(const InstallationPlaces& places,
                                     const std::optional<std::string>& folder);

}  // namespace norvel
