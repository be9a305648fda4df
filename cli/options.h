#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "run/form.h"

namespace norvel {

// Window: no command, or only the window's options (--package DIR): the window is wanted.
enum class CliCommand { Window, Help, Version, Install, Uninstall };

// What the command line asks for. Only the options of the chosen command are filled.
struct CliOptions {
  CliCommand command = CliCommand::Window;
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
};

// A command line that cannot be carried out; the text says why, in Chinese, and never repeats a
// value that was given (it could be a password typed in the wrong place).
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& reason) : std::runtime_error(reason) {}
};

// Reads the arguments after the program's name. Throws UsageError.
CliOptions parseCommandLine(const std::vector<std::string>& arguments);

// The --help text and the short usage lines printed after a usage error.
std::string helpText();
std::string usageText();

}  // namespace norvel
