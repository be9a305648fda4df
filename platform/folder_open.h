#pragma once

#include <string>

#include "platform/file_descriptor.h"

namespace norvel {

// Opens the entry name of the open folder at as a folder, never following a link there (a link
// gives ELOOP or ENOTDIR in errno and an invalid descriptor).
FileDescriptor openFolderAt(int at, const char* name);

// Opens the folder at relative (parts separated by "/", "" for top itself) below the open folder
// top: no link anywhere on the way, never above top, never onto another file system. An invalid
// descriptor with errno set when it cannot.
FileDescriptor openFolderBeneath(int top, const std::string& relative);

}  // namespace norvel
