#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run/form.h"

namespace norvel {

// Where an installation of one user leaves its traces.
struct InstallationPlaces {
  std::filesystem::path prefix;        // the drive prefix: drives, the program's registry store,
                                       // Wine's registry
  std::filesystem::path autostartDir;  // the login entries
  std::filesystem::path logFolder;     // the install logs
};

// One of the six controls, and whether Wine's registry holds a class whose InprocServer32 names
// it in the install folder.
struct ControlRegistration {
  std::string file;
  bool registered = false;
};

// How an install folder was found.
enum class InstallationState {
  Complete,  // the kind's database, setupath.txt, no mark of an unfinished run
  None,      // no folder, or a folder that holds nothing of an installation
  Damaged,   // an installation's traces, but a run was cut off or a part is missing (a client's
             // start entries among them)
};

// What is installed in a prefix, as `status` reports it and `uninstall --files` works on it.
struct InstallationStatus {
  std::string installFolder;           // Windows form
  std::filesystem::path nativeFolder;  // empty when the folder is on no drive
  bool folderExists = false;
  std::optional<InstallationKind> kind;  // from the database the folder holds
  bool installPathFile = false;          // setupath.txt
  bool incompleteMark = false;           // a run into the folder began and did not finish
  std::vector<std::string> stagingLeftovers;
  std::string runValueName;                 // the kind's Run value ("NorvelF" for an unknown kind)
  std::optional<std::string> runValue;      // in the program's registry store
  bool wineRegistry = false;                // the prefix has Wine's registry to read
  std::optional<std::string> wineRunValue;  // in Wine's registry, 32-bit view
  std::vector<ControlRegistration> controls;  // only with Wine's registry
  std::filesystem::path loginEntry;           // empty when there is none
  // The Run value and the login entry both start the program in this install folder; a client
  // always starts at login, so one without them is damaged.
  bool startsAtLogin = false;
  std::filesystem::path lastLog;  // the newest install log; empty when none

  InstallationState state() const;
};

// Looks at the installation in the folder given, else in the folder the prefix's Run value names,
// else in the window's default folder. Reads only; never starts Wine.
InstallationStatus examineInstallation(const InstallationPlaces& places,
                                       const std::optional<std::string>& folder);

// The report's lines for a person, "<caption>: <text>" each as a caption and a text.
std::vector<std::pair<std::string, std::string>> statusLines(const InstallationStatus& status);

}  // namespace norvel
