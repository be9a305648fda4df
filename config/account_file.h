#pragma once

#include <string>

#include "platform/run_context.h"

namespace norvel {

// SerFile\UserInfo.txt, the server's closing message and the file manager.
StageOutcome writeAccountFile(RunContext& run);

// The server's closing message for the administrator's (trimmed) name; the password is masked.
std::string serverClosingMessage(const std::string& administratorName);

}  // namespace norvel
