#include "system/login_entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/folder_making.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"
#include "platform/whole_file.h"

namespace norvel {
namespace {

constexpr char kEntryStart[] = "norvel-";
constexpr char kEntryEnd[] = ".desktop";
constexpr char kExecLine[] = "\nExec=";
constexpr char kPrefixVariable[] = "WINEPREFIX=";
constexpr char kPathLine[] = "\nPath=";
constexpr char kUnwritableText[] = "路径含有控制字符或不是有效的 UTF-8 文本，不能写入登录启动项";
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

// An autostart folder in a place that another user controls (a link into their folder, a folder
// of theirs on the way) is never written or removed in: they could swap what the name reaches.
void refuseFolderOfOthers(const std::filesystem::path& autostartDir) {
  std::error_code error;
  if (!std::filesystem::exists(autostartDir, error)) return;
  if (auto open = folderOthersMayChange(autostartDir)) {
    throw PathFailure(autostartDir.string(), othersMayChangeReason(open->string()));
  }
}

// The string values of an entry hold UTF-8 text without control characters; a path that is not
// such text cannot be written into one faithfully.
bool fitsEntry(const std::string& text) {
  if (!isValidUtf8(text)) return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Undoes escapeStringValue.
std::string unescapeStringValue(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      result += text[i];
      continue;
    }
    const char next = text[++i];
    result += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return result;
}

// True when the entry's program starts in the folder or below it (its Path line).
bool startsInFolder(const std::string& entry, const std::filesystem::path& folder) {
  const std::optional<std::filesystem::path> path = loginEntryFolder(entry);
  const std::filesystem::path normal = folder.lexically_normal();
  return path && (*path == normal || isInside(*path, normal));
}

// Removes the file unless a folder is given and the entry does not start its program there; an
// entry that cannot be read then stays too.
void removeEntryStartingIn(const std::filesystem::path& file,
                           const std::optional<std::filesystem::path>& onlyIn) {
  if (onlyIn) {
    std::string entry;
    try {
      if (!readFileIfPresent(file, entry) || !startsInFolder(entry, *onlyIn)) return;
    } catch (const Failure&) {
      return;
    }
  }
  removeEntryFile(file);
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
                        const std::filesystem::path& prefix,
                        const std::optional<std::filesystem::path>& onlyIn) {
  const std::filesystem::path file = earlierLoginEntryFile(autostartDir, valueName);
  std::string entry;
  try {
    if (!readFileIfPresent(file, entry)) return;
  } catch (const Failure&) {
    // Unreadable: removed when it can be, as before entries were told apart.
    if (onlyIn) return;
    entry.clear();
  }
  if (startsInPrefix(entry, prefix) && (!onlyIn || startsInFolder(entry, *onlyIn))) {
    removeEntryFile(file);
  }
}

}  // namespace

void writeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                     const std::filesystem::path& prefix, const std::vector<std::string>& command,
                     const std::filesystem::path& workingFolder) {
  const std::filesystem::path file = loginEntryFile(autostartDir, valueName, prefix);
  bool fits = fitsEntry(workingFolder.string());
  for (const std::string& argument : command) fits = fits && fitsEntry(argument);
  if (!fits) throw PathFailure(file.string(), kUnwritableText);
  makeOwnFolderPath(autostartDir, autostartDir.string());
  replaceFileAtomically(file, loginEntryText(valueName, command, workingFolder));
  removeEarlierEntry(autostartDir, valueName, prefix, std::nullopt);
}

void removeLoginEntry(const std::filesystem::path& autostartDir, const std::string& valueName,
                      const std::filesystem::path& prefix,
                      const std::optional<std::filesystem::path>& onlyStartingIn) {
  refuseFolderOfOthers(autostartDir);
  removeEntryStartingIn(loginEntryFile(autostartDir, valueName, prefix), onlyStartingIn);
  removeEarlierEntry(autostartDir, valueName, prefix, onlyStartingIn);
}

std::optional<std::filesystem::path> loginEntryFolder(const std::string& entry) {
  const size_t line = entry.find(kPathLine);
  if (line == std::string::npos) return std::nullopt;
  const size_t start = line + std::string(kPathLine).size();
  const size_t end = entry.find('\n', start);
  const std::string value =
      unescapeStringValue(entry.substr(start, end == std::string::npos ? end : end - start));
  if (value.empty() || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value).lexically_normal();
}

}  // namespace norvel
