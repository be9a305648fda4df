#pragma once

#include <string>

namespace norvel {

// The one form in which a path is shown to a person: Windows form. A native absolute path is shown
// through the z: drive, which Wine maps onto the Linux tree ("/tmp/pkg" -> "z:\tmp\pkg"); any
// other path has its "/" turned into "\" ("c:\NorvelFile/date/unitlib.mdb" ->
// "c:\NorvelFile\date\unitlib.mdb").
std::string windowsForm(const std::string& path);

// A name below a Windows-form folder, "<folder>\<name>", joined as the installed system joins its
// paths: by plain concatenation, nothing normalised.
std::string joinWindowsPath(const std::string& folder, const std::string& name);

}  // namespace norvel
