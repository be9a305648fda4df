#include "system/login_entry.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/failure.h"
#include "platform/text_encoding.h"
#include "platform/whole_file.h"

namespace norvel {
namespace {

// Characters that make an Exec argument need quotation marks.
constexpr char kReservedInExec[] = " \t\n\"'\\><~|&;$*?#()`";

bool endsWithExe(const std::string& path) {
  if (path.size() < 4) return false;
  return lowerAscii(path.substr(path.size() - 4)) == ".exe";
}

std::string quoteExecArgument(const std::string& argument) {
  std::string result;
  const bool needsQuotes =
      argument.empty() || argument.find_first_of(kReservedInExec) != std::string::npos;
  if (needsQuotes) result += '"';
  for (char c : argument) {
    if (c == '%') {
      result += "%%";  // a lone % would start a field code
      continue;
    }
    if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) result += '\\';
    result += c;
  }
  if (needsQuotes) result += '"';
  return result;
}

// The escapes of a desktop entry's string values, applied after the Exec quoting.
std::string escapeStringValue(const std::string& text) {
  std::string result;
  for (char c : text) {
    switch (c) {
      case '\\':
        result += "\\\\";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\r':
        result += "\\r";
        break;
      default:
        result += c;
    }
  }
  return result;
}

}  // namespace

std::filesystem::path loginEntryFile(const std::filesystem::path& autostartDir,
                                     const std::string& valueName) {
  return autostartDir / ("norvel-" + valueName + ".desktop");
}

std::vector<std::string> loginCommand(const std::vector<std::string>& wineVariables,
                                      const std::string& wineProgram,
                                      const std::filesystem::path& nativeTarget) {
  if (!endsWithExe(nativeTarget.string())) return {nativeTarget.string()};
  std::vector<std::string> command{"env"};
  command.insert(command.end(), wineVariables.begin(), wineVariables.end());
  command.push_back(wineProgram);
  command.push_back(nativeTarget.string());
  return command;
}

std::string desktopExecValue(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += quoteExecArgument(argument);
  }
  return escapeStringValue(line);
}

std::string loginEntryText(const std::string& valueName, const std::vector<std::string>& command,
                           const std::filesystem::path& workingFolder) {
  return "[Desktop Entry]\nType=Application\nName=" + escapeStringValue(valueName) +
         "\nExec=" + desktopExecValue(command) +
         "\nPath=" + escapeStringValue(workingFolder.string()) + "\n";
}

void writeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                     const std::vector<std::string>& command,
                     const std::filesystem::path& workingFolder) {
  std::error_code error;
  std::filesystem::create_directories(autostartDir, error);
  if (error) throw PathFailure(autostartDir.string(), error);
  replaceFileAtomically(loginEntryFile(autostartDir, valueName),
                        loginEntryText(valueName, command, workingFolder));
}

void removeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName) {
  const std::filesystem::path file = loginEntryFile(autostartDir, valueName);
  if (::unlink(file.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return;
  throw PathFailure(file.string(), errno);
}

}  // namespace norvel
