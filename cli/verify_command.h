#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/console_services.h"
#include "cli/unattended.h"
#include "install/verify.h"

namespace norvel {

// manifest, verify and repair: each carries out the whole command line (its word first) and
// gives the exit status; a command line they cannot carry out throws UsageError.
using FileCheckCommand = int (*)(const std::vector<std::string>& arguments,
                                 const CliEnvironment& environment, const CliConsole& console);
// The command the first argument names among them; nothing for any other.
FileCheckCommand fileCheckCommand(const std::vector<std::string>& arguments);

int runManifestCommand(const std::vector<std::string>& arguments, const CliEnvironment& environment,
                       const CliConsole& console);
int runVerifyCommand(const std::vector<std::string>& arguments, const CliEnvironment& environment,
                     const CliConsole& console);
int runRepairCommand(const std::vector<std::string>& arguments, const CliEnvironment& environment,
                     const CliConsole& console);

// The options the three take (each only its own; see their help text).
struct FileCheckOptions {
  std::optional<std::filesystem::path> prefix;
  std::optional<std::string> installFolder;  // --dir
  std::optional<std::filesystem::path> package;
  std::optional<std::filesystem::path> log;
  std::optional<std::filesystem::path> folder;  // manifest's FOLDER
  bool yes = false;
  bool json = false;
  bool quiet = false;
};

// Which options a command takes besides --json and --quiet.
struct FileCheckOptionSet {
  bool installation = false;  // --prefix, --dir
  bool repairs = false;       // --package, --log, --yes
  bool folder = false;        // one FOLDER
};

// Reads the options after the command's word. Throws UsageError.
FileCheckOptions parseFileCheckOptions(const std::vector<std::string>& arguments,
                                       FileCheckOptionSet accepted);

// An installation found for verify and repair: where it is, and how it compares with its record.
struct CheckedInstallation {
  std::string installFolder;  // Windows form
  std::filesystem::path nativeFolder;
  std::optional<InstallationCheck> check;  // nothing when there is no installation to compare
  std::string refusal;                     // why there is none, for the person
};

// Finds the installation as status does (--dir, else the Run value's folder, else the default)
// and compares it with its record.
CheckedInstallation findCheckedInstallation(const FileCheckOptions& options,
                                            const CliEnvironment& environment);

// The file's path as a person reads it: below the install folder, in Windows form.
std::string shownPath(const std::string& installFolder, const std::string& path);

// Prints the differences, program files and data apart.
void printDifferences(ConsolePrinter& printer, const CheckedInstallation& found);

class JsonWriter;
// Adds "changed", "missing" and "added" arrays of the differences of that kind.
void writeDifferences(JsonWriter& json, const std::vector<FileDifference>& differences);
// Opens a command's JSON result with the members every one of them has: command, exit_status,
// kind, install_folder, install_folder_native.
void beginInstallationJson(JsonWriter& json, const char* command, int status,
                           const CheckedInstallation& found);
// Closes it with the last message and the errors printed; gives the whole text and a line end.
std::string endJson(JsonWriter& json, const ConsolePrinter& printer);

// A path given on the command line, from the working folder when it is relative.
std::filesystem::path givenPath(const CliEnvironment& environment,
                                const std::filesystem::path& path);

}  // namespace norvel
