#include "system/login_entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/text_encoding.h"
#include "platform/whole_file.h"

namespace norvel {
namespace {

constexpr char kEntryStart[] = "norvel-";
constexpr char kEntryEnd[] = ".desktop";
constexpr char kExecLine[] = "\nExec=";
constexpr char kPrefixVariable[] = "WINEPREFIX=";
constexpr uint32_t kFnvOffset = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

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

std::string prefixTag(const std::filesystem::path& prefix) {
  std::string path = prefix.lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  uint32_t hash = kFnvOffset;
  for (unsigned char c : path) hash = (hash ^ c) * kFnvPrime;
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
  return digits;
}

std::filesystem::path loginEntryFile(const std::filesystem::path& autostartDir,
                                     const std::string& valueName,
                                     const std::filesystem::path& prefix) {
  return autostartDir / (kEntryStart + valueName + "-" + prefixTag(prefix) + kEntryEnd);
}

std::filesystem::path earlierLoginEntryFile(const std::filesystem::path& autostartDir,
                                            const std::string& valueName) {
  return autostartDir / (kEntryStart + valueName + kEntryEnd);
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

namespace {

void removeEntryFile(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return;
  throw PathFailure(file.string(), errno);
}

// True unless the entry's Exec line starts its program in another prefix.
bool startsInPrefix(const std::string& entry, const std::filesystem::path& prefix) {
  const size_t exec = entry.find(kExecLine);
  if (exec == std::string::npos) return true;
  const size_t end = entry.find('\n', exec + 1);
  const std::string line = entry.substr(exec + 1, end == std::string::npos ? end : end - exec - 1);
  if (line.find(kPrefixVariable) == std::string::npos) return true;
  const std::string argument = desktopExecValue({kPrefixVariable + prefix.string()});
  for (size_t at = line.find(argument); at != std::string::npos; at = line.find(argument, at + 1)) {
    const size_t after = at + argument.size();
    if (line[at - 1] == ' ' && (after == line.size() || line[after] == ' ')) return true;
  }
  return false;
}

// The entry of the earlier name, the same for every prefix, goes when it belongs to this one.
void removeEarlierEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                        const std::filesystem::path& prefix) {
  const std::filesystem::path file = earlierLoginEntryFile(autostartDir, valueName);
  std::string entry;
  try {
    if (!readFileIfPresent(file, entry)) return;
  } catch (const Failure&) {
    // Unreadable: removed when it can be, as before entries were told apart.
    entry.clear();
  }
  if (startsInPrefix(entry, prefix)) removeEntryFile(file);
}

}  // namespace

void writeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                     const std::filesystem::path& prefix, const std::vector<std::string>& command,
                     const std::filesystem::path& workingFolder) {
  std::error_code error;
  makeFolderPath(autostartDir, error);
  if (error) throw PathFailure(autostartDir.string(), error);
  replaceFileAtomically(loginEntryFile(autostartDir, valueName, prefix),
                        loginEntryText(valueName, command, workingFolder));
  removeEarlierEntry(autostartDir, valueName, prefix);
}

void removeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                      const std::filesystem::path& prefix) {
  removeEntryFile(loginEntryFile(autostartDir, valueName, prefix));
  removeEarlierEntry(autostartDir, valueName, prefix);
}

}  // namespace norvel
