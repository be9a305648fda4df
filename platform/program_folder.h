#pragma once

#include <string>

namespace norvel {

// ProgramFolder: the native folder of the running executable, without a trailing "/".
std::string programFolder();

}  // namespace norvel
