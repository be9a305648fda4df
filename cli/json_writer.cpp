/*
 * Builds JSON text. jsonString escapes a string and replaces bytes that start no valid UTF-8
 * character with U+FFFD. JsonWriter appends values, keys and nested objects or arrays to a text
 * buffer. It keeps a stack of flags telling whether each open container already has a member, and
 * writes commas from them. key() marks that the next value belongs to it, so callers must follow
 * every key with exactly one value and pair every begin with its end.
 */
#include "cli/json_writer.h"

#include <cstdio>

#include "platform/text_encoding.h"

namespace norvel {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The length of the valid UTF-8 character that starts at text[i], or 0 when none does there.
size_t utf8CharacterLength(std::string_view text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  // Only the lead byte picks the length: 0xE4 gives 3, and continuation bytes 0x80-0xBF give 0.
  // The whole slice is then checked by isValidUtf8.
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // A sequence cut short by the end of the text gives 0.
  if (length == 0 || i + length > text.size()) return 0;
  return isValidUtf8(std::string(text.substr(i, length))) ? length : 0;
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = utf8CharacterLength(text, i);
      // Each invalid byte is replaced alone and the scan moves one byte, so a broken 3-byte
      // character can yield up to three replacement characters.
      if (length == 0) {
        out += kReplacementCharacter;
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out + "\"";
}

void JsonWriter::beforeValue() {
  // The value after a key joins it without a comma; any comma was written before the key.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // At top level the stack is empty and no comma is written.
  if (!hasMembers_.empty()) {
    if (hasMembers_.back()) text_ += ',';
    hasMembers_.back() = true;
  }
}

JsonWriter& JsonWriter::open(char bracket) {
  beforeValue();
  text_ += bracket;
  // The new container starts with no members; close pops it, so begin and end calls must pair.
  hasMembers_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  hasMembers_.pop_back();
  text_ += bracket;
  return *this;
}

JsonWriter& JsonWriter::beginObject() {
  return open('{');
}
JsonWriter& JsonWriter::endObject() {
  return close('}');
}
JsonWriter& JsonWriter::beginArray() {
  return open('[');
}
JsonWriter& JsonWriter::endArray() {
  return close(']');
}

JsonWriter& JsonWriter::key(std::string_view name) {
  beforeValue();
  text_ += jsonString(name) + ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  beforeValue();
  text_ += jsonString(text);
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  beforeValue();
  text_ += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
  beforeValue();
  text_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::null() {
  beforeValue();
  text_ += "null";
  return *this;
}

JsonWriter& JsonWriter::textOrNull(std::string_view name, std::string_view text) {
  key(name);
  // An empty text becomes null, so an empty value and an absent one look the same in the result.
  return text.empty() ? null() : value(text);
}

}  // namespace norvel
