#pragma once

#include <string>

#include "run/run_context.h"

namespace norvel {

// The stage that failed steps of the install folder's preparation are recorded under.
inline constexpr char kInstallFolderStage[] = "准备安装文件夹";

// The settings database that marks an install folder as holding an installation of the kind,
// relative to the folder.
inline const char* kindDatabase(InstallationKind kind) {
  return kind == InstallationKind::Server ? "date\\serverfile.mdb" : "date\\unitlib.mdb";
}

// The install folder from its box: trimmed, one trailing "\" removed, into run.InstallPath. An
// empty box shows "请确定安装文件夹." and stops the run as Refused.
StageOutcome readInstallPath(RunContext& run);

// The refusal of an install folder for a reason: "不能安装到文件夹
// <path>（<reason>），请选择其他文件夹。"
std::string folderRefusal(const std::string& path, const std::string& reason);

}  // namespace norvel
