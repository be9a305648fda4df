#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_context.h"
#include "install/verify.h"
#include "platform/file_descriptor.h"

namespace norvel {

// manifest, verify and repair, each run through the command table; each gives the exit status.
int runManifestCommand(const CliOptions& options, CommandContext& context);
int runVerifyCommand(const CliOptions& options, CommandContext& context);
int runRepairCommand(const CliOptions& options, CommandContext& context);

// The JSON results of verify and repair, from the report their bodies filled.
std::string verifyJson(const CommandReport& report);
std::string repairJson(const CommandReport& report);

// An installation found for verify and repair: where it is, and how it compares with its record.
struct CheckedInstallation {
  std::string installFolder;  // Windows form
  std::filesystem::path nativeFolder;
  std::optional<InstallationCheck> check;  // nothing when there is no installation to compare
  std::string refusal;                     // why there is none, for the person
  bool placeRefused = false;               // the gate refused a place: the refusal says which
  bool unfinished = false;                 // the mark of a run that did not finish is there
  FileDescriptor folder;                   // the install folder, open, as the gate handed it over
};

// Finds the installation through the installation's gate, as status does (--dir, else the Run
// value's folder, else the default), and compares it with its record.
CheckedInstallation findCheckedInstallation(const CliOptions& options,
                                            const CliEnvironment& environment);

// Ends verify or repair that found nothing to compare: prints why; gives 1 for a place the gate
// refused, 3 when there is no installation.
int refuseUnchecked(CommandContext& context, const CheckedInstallation& found);

// Notes in the report what verify and repair found: the kind, the folders and the comparison.
void reportFound(CommandReport& report, const CheckedInstallation& found);

// The file's path as a person reads it: below the install folder, in Windows form.
std::string shownPath(const std::string& installFolder, const std::string& path);

// Prints the differences, program files and data apart.
void printDifferences(ConsolePrinter& printer, const CheckedInstallation& found);

class JsonWriter;
// Adds "changed", "missing" and "added" arrays of the differences of that kind.
void writeDifferences(JsonWriter& json, const std::vector<FileDifference>& differences);
// Opens a command's JSON result with the members every one of them has: command, exit_status,
// kind, install_folder, install_folder_native.
void beginInstallationJson(JsonWriter& json, const CommandReport& report);
// Adds the "data" object: the differences of the data files.
void writeDataDifferences(JsonWriter& json, const CommandReport& report);
// Closes it with the last message and the errors printed; gives the whole text and a line end.
std::string endJson(JsonWriter& json, const CommandReport& report);

}  // namespace norvel
