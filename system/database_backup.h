#pragma once

#include <filesystem>

#include "platform/event_pump.h"
#include "platform/install_log.h"

namespace norvel {

// The folders of a server installation that hold what its users made: the databases and the
// account files.
inline constexpr const char* kServerDataFolders[] = {"date", "SerFile"};

// Archives the server data folders that the install folder (native) holds into
// <backup folder>/backup-<YYYYMMDD-HHMMSS>.tar.gz with tar, started without a shell and waited
// for. The archive holds the administrator's password: it is rw------- in a folder that is
// rwx------ whatever the umask (a folder of the caller's with wider bits is narrowed, one of
// another user's refused, a missing one made only where the caller or root alone has control).
// tar writes into a private folder of its own inside the backup folder, and the finished
// archive is renamed into place without replacing anything, so a link planted under the
// archive's name is never written through. Gives the archive's path; an empty path when the
// folder holds none of them. Throws Failure with the reason when the archive cannot be made.
std::filesystem::path archiveServerData(const std::filesystem::path& installFolder,
                                        const std::filesystem::path& backupFolder,
                                        EventPump& events, InstallLog& log);

}  // namespace norvel
