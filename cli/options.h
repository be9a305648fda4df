#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "run/form.h"

namespace norvel {

// The words of what the front end does itself besides the commands of its table.
inline constexpr char kHelpWord[] = "--help";
inline constexpr char kVersionWord[] = "--version";
inline constexpr char kWindowPackageOption[] = "--package";

// What the command line asks for. Only the options of the chosen command are filled.
struct CliOptions {
  // The command's word as typed (its row of the command table), kHelpWord, kVersionWord, or
  // empty when the window is wanted (no command, or only the window's --package DIR).
  std::string command;
  std::optional<InstallationKind> kind;
  // The setting boxes given, in the order given; a box given twice keeps its last text.
  std::vector<std::pair<SettingBox, std::string>> boxes;
  std::optional<std::filesystem::path> passwordFile;
  bool passwordFromStdin = false;
  bool noAutostart = false;
  bool yes = false;
  std::optional<std::filesystem::path> package;
  std::optional<std::filesystem::path> prefix;
  std::optional<std::filesystem::path> log;
  // How the result is told: one JSON object on standard output (the messages go to standard
  // error), only the errors, the progress line even where standard error is no terminal.
  bool json = false;
  bool quiet = false;
  bool progress = false;
  // uninstall: the install folder goes too, a server's databases archived first unless noBackup.
  bool files = false;
  bool noBackup = false;
  // uninstall and status: the install folder to look at (--dir).
  std::optional<std::string> installFolder;
  // manifest: the package folder given after the command's word.
  std::optional<std::filesystem::path> folder;
};

// A command line that cannot be carried out; the text says why, in Chinese, and never repeats a
// value that was given (it could be a password typed in the wrong place).
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& reason) : std::runtime_error(reason) {}
};

// Reads the arguments after the program's name. Throws UsageError.
CliOptions parseCommandLine(const std::vector<std::string>& arguments);

// The word of --kind for a kind ("client", "server"), as the JSON result names it too.
const char* kindWord(InstallationKind kind);
// The kind a word of --kind names. Throws UsageError for any other word.
InstallationKind kindOfWord(const std::string& word);

// One line of the help's lists: the name, then its description from the 26th column on.
std::string helpLine(const std::string& name, const std::string& description);

// The install options of the settings, one help line each, in the order of the table of settings.
std::string settingOptionsHelp();

// The --help text and the short usage lines printed after a usage error.
std::string helpText();
std::string usageText();

}  // namespace norvel
