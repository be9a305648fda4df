#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvel {

// The text as a JSON string, quotes included: '"', '\' and the control characters escaped,
// everything else passed through as UTF-8. Bytes that are not UTF-8 (a file name from another
// encoding) become U+FFFD, so that the result is always valid JSON.
std::string jsonString(std::string_view text);

// Writes one JSON value (objects and arrays nested in it) into a text, one call per token; the
// commas and colons go in by themselves. The caller keeps the nesting balanced.
class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The name of the next member of the object being written.
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(bool flag);
  JsonWriter& value(std::int64_t number);
  JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
  JsonWriter& null();

  // A member whose value is a text, or null when the text is empty.
  JsonWriter& textOrNull(std::string_view name, std::string_view text);

  const std::string& text() const { return text_; }

 private:
  void beforeValue();
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);

  std::string text_;
  std::vector<bool> hasMembers_;  // per open object or array: something was written in it
  bool afterKey_ = false;
};

}  // namespace norvel
