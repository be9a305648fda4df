#include "system/registry_store.h"

#include <algorithm>
#include <vector>

#include "platform/failure.h"
#include "platform/text_encoding.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace norvel {
namespace {

constexpr char kHeader[] = "REGEDIT4";
constexpr char kHivePrefix[] = "HKEY_LOCAL_MACHINE\\";

// One entry inside a key as it stands in the file: a value (named; "" for the default value "@")
// or a comment. Its lines are kept as read, so that values the program never touches are written
// back unchanged, whatever their type.
struct Entry {
  bool isValue = false;
  std::string name;
  std::vector<std::string> lines;
  // The value's last line ends with a "\" that nothing closed: its data would go on into the
  // next line written after it.
  bool open = false;
};

struct Key {
  std::string name;  // the text between the brackets, hive included
  std::vector<Entry> entries;
};

// The store's text, UTF-8 inside the program, GBK in the file.
struct Document {
  std::vector<std::string> preamble;  // comments before the first key
  std::vector<Key> keys;
};

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

std::string quoted(const std::string& text) {
  std::string result = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') result += '\\';
    result += c;
  }
  return result + "\"";
}

// Reads a quoted text starting at position; leaves position after the closing quotation mark.
bool readQuoted(const std::string& line, std::size_t& position, std::string& text) {
  if (position >= line.size() || line[position] != '"') return false;
  text.clear();
  for (++position; position < line.size(); ++position) {
    char c = line[position];
    if (c == '"') {
      ++position;
      return true;
    }
    if (c == '\\' && position + 1 < line.size()) c = line[++position];
    text += c;
  }
  return false;
}

// A value line: "name"=... or @=...; gives the name and the position after the '='.
bool parseValueStart(const std::string& line, std::string& name, std::size_t& afterEquals) {
  std::size_t position = 0;
  if (line.starts_with("@")) {
    name.clear();
    position = 1;
  } else if (!readQuoted(line, position, name)) {
    return false;
  }
  if (position >= line.size() || line[position] != '=') return false;
  afterEquals = position + 1;
  return true;
}

[[noreturn]] void malformed(std::size_t lineNumber, const std::string& what) {
  throw Failure("第 " + std::to_string(lineNumber) + " 行：" + what);
}

Document parse(const std::string& utf8) {
  Document document;
  std::vector<std::string> lines = splitLines(utf8);
  if (lines.empty() || lines[0] != kHeader) throw Failure("不是 REGEDIT4 文件");
  bool continuing = false;  // the last value line ended with "\": its data goes on
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (continuing) {
      // A blank line ends the data even after a "\"; it stays with the value, to be written back.
      Entry& entry = document.keys.back().entries.back();
      entry.lines.push_back(line);
      continuing = entry.open = line.ends_with("\\");
      continue;
    }
    if (line.empty()) continue;
    if (line.starts_with(";")) {
      if (document.keys.empty())
        document.preamble.push_back(line);
      else
        document.keys.back().entries.push_back({false, "", {line}});
      continue;
    }
    if (line.starts_with("[")) {
      if (!line.ends_with("]") || line.size() < 3) malformed(i + 1, "键的写法不对");
      document.keys.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    std::string name;
    std::size_t afterEquals = 0;
    if (!parseValueStart(line, name, afterEquals)) malformed(i + 1, "既不是键也不是值");
    if (document.keys.empty()) malformed(i + 1, "值不在任何键之下");
    document.keys.back().entries.push_back({true, name, {line}});
    continuing = line.ends_with("\\") && line.compare(afterEquals, 1, "\"") != 0;
    document.keys.back().entries.back().open = continuing;
  }
  return document;
}

std::string render(const Document& document) {
  std::string text = std::string(kHeader) + "\r\n";
  for (const std::string& line : document.preamble) text += line + "\r\n";
  // A value left open by a "\" is closed with a blank line before anything is written after it,
  // which would otherwise be read as more of its data.
  bool open = false;
  auto close = [&] {
    if (open) text += "\r\n";
    open = false;
  };
  for (const Key& key : document.keys) {
    close();
    // A blank line goes before every key, unless the blank line that closed a value is there
    // already: written again, the store keeps the same bytes.
    if (!text.ends_with("\r\n\r\n")) text += "\r\n";
    text += "[" + key.name + "]\r\n";
    for (const Entry& entry : key.entries) {
      close();
      for (const std::string& line : entry.lines) text += line + "\r\n";
      open = entry.open;
    }
  }
  return text;
}

std::string fullKeyName(const std::string& keyPath) {
  return kHivePrefix + keyPath;
}

Key* findKey(Document& document, const std::string& keyPath) {
  const std::string wanted = fullKeyName(keyPath);
  for (Key& key : document.keys)
    if (sameName(key.name, wanted)) return &key;
  return nullptr;
}

Entry* findValue(Key& key, const std::string& name) {
  for (Entry& entry : key.entries)
    if (entry.isValue && sameName(entry.name, name)) return &entry;
  return nullptr;
}

// A store's bytes (GBK) as a document. Throws Failure for bytes that are not a store's text.
Document decode(const std::string& bytes) {
  if (bytes.empty()) return {};
  return parse(gbkToUtf8(bytes));
}

// The store's content; a missing (or empty) store holds no keys.
Document load(const std::filesystem::path& file) {
  std::string bytes;
  if (!readFileIfPresent(file, bytes)) return {};
  try {
    return decode(bytes);
  } catch (const Failure& failure) {
    throw PathFailure(file.string(), failure.what() + std::string("；文件保持原样"));
  }
}

void save(const std::filesystem::path& file, const Document& document) {
  replaceFileAtomically(file, utf8ToGbk(render(document)));
}

// A line end inside a name or data would end the line of the file and change its meaning.
void checkOneLine(const std::string& text, const char* what) {
  if (text.find_first_of("\r\n") != std::string::npos)
    throw Failure(std::string("注册表的") + what + "不能含有换行");
}

// A value's data: the text of a string value, else its text as it stands in the file.
std::string entryData(const Entry& entry) {
  std::string ignored;
  std::size_t position = 0;
  parseValueStart(entry.lines[0], ignored, position);
  std::string data;
  if (readQuoted(entry.lines[0], position, data) && position == entry.lines[0].size()) return data;
  std::string text = entry.lines[0].substr(position);
  for (std::size_t i = 1; i < entry.lines.size(); ++i) {
    bool endingBlank = i + 1 == entry.lines.size() && entry.lines[i].empty();
    if (!endingBlank) text += "\n" + entry.lines[i];
  }
  return text;
}

Key& keyCreated(Document& document, const std::string& keyPath) {
  if (Key* key = findKey(document, keyPath)) return *key;
  document.keys.push_back({fullKeyName(keyPath), {}});
  return document.keys.back();
}

}  // namespace

void RegistryStore::createKey(const std::string& keyPath) {
  checkOneLine(keyPath, "键路径");
  Document document = load(file_);
  if (findKey(document, keyPath)) return;
  keyCreated(document, keyPath);
  save(file_, document);
}

void RegistryStore::setValue(const std::string& keyPath, const std::string& name,
                             const std::string& data, std::size_t byteCount) {
  checkOneLine(keyPath, "键路径");
  checkOneLine(name, "值名称");
  checkOneLine(data, "值");
  const std::string bytes = utf8ToGbk(data);
  if (byteCount > bytes.size())
    throw Failure("字节数 " + std::to_string(byteCount) + " 超过了值的 " +
                  std::to_string(bytes.size()) + " 个字节");
  // Cutting inside a two-byte character leaves bytes that are not text: the conversion refuses.
  const std::string stored = gbkToUtf8(bytes.substr(0, byteCount));

  Document document = load(file_);
  Key& key = keyCreated(document, keyPath);
  auto line = [&](const std::string& spelling) {
    return (spelling.empty() ? std::string("@") : quoted(spelling)) + "=" + quoted(stored);
  };
  // A value already there keeps its spelling, as the key it is in does.
  if (Entry* entry = findValue(key, name))
    entry->lines = {line(entry->name)};
  else
    key.entries.push_back({true, name, {line(name)}});
  save(file_, document);
}

void RegistryStore::deleteValue(const std::string& keyPath, const std::string& name) {
  Document document = load(file_);
  Key* key = findKey(document, keyPath);
  if (!key) return;
  auto& entries = key->entries;
  auto removed = std::remove_if(entries.begin(), entries.end(), [&](const Entry& entry) {
    return entry.isValue && sameName(entry.name, name);
  });
  if (removed == entries.end()) return;
  entries.erase(removed, entries.end());
  save(file_, document);
}

std::optional<std::string> RegistryStore::value(const std::string& keyPath,
                                                const std::string& name) const {
  Document document = load(file_);
  Key* key = findKey(document, keyPath);
  if (!key) return std::nullopt;
  Entry* entry = findValue(*key, name);
  if (!entry) return std::nullopt;
  return entryData(*entry);
}

std::vector<RegistryValue> registryValues(const std::string& bytes) {
  std::vector<RegistryValue> values;
  for (const Key& key : decode(bytes).keys)
    for (const Entry& entry : key.entries)
      if (entry.isValue) values.push_back({key.name, entry.name, entryData(entry)});
  return values;
}

}  // namespace norvel
