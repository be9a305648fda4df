/*
 * Parses the text of a Wine registry file into its string values and finds one of them by key and
 * name. wineRegistryValues splits the text into lines; each bracketed line read by keyOf becomes
 * the current key, and each later line goes to stringValueOf, which reads the value's name and
 * data through quoted. quoted undoes the backslash escapes and turns each \x escape into UTF-8
 * through hexDigit and appendUtf8. findWineValue then searches the parsed list.
 */
#include "system/wine_registry_file.h"

#include <cstdint>

#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// At most four hex digits are read, so code never passes 0xFFFF and three bytes are always enough.
// Codes in the surrogate range get kReplacementCharacter instead. Example: 0x4E2D is at least
// 0x800, so it becomes 0xE4, 0xB8 and 0xAD.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code >= 0xD800 && code <= 0xDFFF) {
    out += kReplacementCharacter;
  } else if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// -1 for any other character ends the digit run of an \x escape.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The quoted text that starts at line[at] (just after its opening quote), unescaped; at is left
// after the closing quote. Nothing when the quote is not closed.
std::optional<std::string> quoted(const std::string& line, size_t& at) {
  std::string out;
  while (at < line.size()) {
    const char c = line[at++];
    if (c == '"') return out;
    // A backslash that ends the line has nothing after it to escape, so it is kept as it stands.
    if (c != '\\' || at >= line.size()) {
      out += c;
      continue;
    }
    const char escaped = line[at++];
    if (escaped == 'x') {
      // An \x followed by no hex digit leaves code at 0 and appends a NUL byte.
      std::uint32_t code = 0;
      int digits = 0;
      for (int digit; digits < 4 && at < line.size() && (digit = hexDigit(line[at])) >= 0;
           ++digits, ++at) {
        code = code * 16 + static_cast<std::uint32_t>(digit);
      }
      appendUtf8(out, code);
    } else if (escaped == 'n') {
      out += '\n';
    } else if (escaped == 'r') {
      out += '\r';
    } else if (escaped == 't') {
      out += '\t';
    } else if (escaped == '0') {
      out += '\0';
    } else {
      // Any other escaped character, such as a quote or a backslash, stands for itself.
      out += escaped;
    }
  }
  return std::nullopt;
}

// The key of a line "[Software\\Classes\\CLSID] 1700000000", or nothing for any other line.
std::optional<std::string> keyOf(const std::string& line) {
  if (line.empty() || line[0] != '[') return std::nullopt;
  std::string key;
  for (size_t at = 1; at < line.size(); ++at) {
    if (line[at] == ']') return key;
    // A doubled backslash becomes one and a single one is kept. Whatever follows the closing
    // bracket, such as the number in the example, is ignored.
    if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == '\\') ++at;
    key += line[at];
  }
  return std::nullopt;
}

// A string value line: "name"="data", "name"=str(2):"data", @="data".
std::optional<std::pair<std::string, std::string>> stringValueOf(const std::string& line) {
  size_t at = 0;
  std::string name;
  if (line.rfind('@', 0) == 0) {
    at = 1;
  } else if (line.rfind('"', 0) == 0) {
    at = 1;
    std::optional<std::string> quotedName = quoted(line, at);
    if (!quotedName) return std::nullopt;
    name = *quotedName;
  } else {
    return std::nullopt;
  }
  // The plain form is tried first, then the str(2) form. Other types, such as dword lines, match
  // neither and give nothing.
  for (const char* start : {"=\"", "=str(2):\""}) {
    const std::string prefix = start;
    if (line.compare(at, prefix.size(), prefix) == 0) {
      at += prefix.size();
      std::optional<std::string> data = quoted(line, at);
      if (data) return std::make_pair(name, *data);
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<RegistryValue> wineRegistryValues(const std::string& text) {
  std::vector<RegistryValue> values;
  std::optional<std::string> key;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The CR of a CRLF line end is dropped so that a closing quote or bracket at the end of the
    // line still matches.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (std::optional<std::string> newKey = keyOf(line)) {
      key = newKey;
    } else if (key) {
      if (auto value = stringValueOf(line)) values.push_back({*key, value->first, value->second});
    }
  }
  return values;
}

std::optional<std::string> findWineValue(const std::vector<RegistryValue>& values,
                                         const std::string& key, const std::string& name) {
  const std::string wantedKey = lowerAscii(key);
  const std::string wantedName = lowerAscii(name);
  for (const RegistryValue& value : values) {
    // Keys and names are compared lowercased, and the first match in file order wins.
    if (lowerAscii(value.key) == wantedKey && lowerAscii(value.name) == wantedName) {
      return value.data;
    }
  }
  return std::nullopt;
}

}  // namespace norvel
