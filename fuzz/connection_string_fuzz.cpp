// Any text as a connection text: it is split into parts or refused with a Failure; keys come out
// in lower case without spaces around them. And any data source path, put into the settings
// connection text, is read back out of it unchanged.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_check.h"
#include "platform/database.h"
#include "platform/failure.h"

using norvel::fuzz::check;

namespace {

void checkParsed(const std::string& text) {
  std::map<std::string, std::string> parts;
  try {
    parts = norvel::parseConnectionString(text);
  } catch (const norvel::Failure&) {
    return;
  }
  for (const auto& [key, value] : parts) {
    check(!key.empty(), "no key is empty", text);
    check(key.front() != ' ' && key.back() != ' ', "keys have no spaces around them", text);
    for (char c : key) check(!std::isupper(static_cast<unsigned char>(c)), "keys are lower case");
  }
}

void checkDataSource(const std::string& path) {
  const std::string text = norvel::settingsConnectionString(path);
  std::map<std::string, std::string> parts;
  try {
    parts = norvel::parseConnectionString(text);
  } catch (const norvel::Failure& failure) {
    check(false, "the settings connection text can be read", text + ": " + failure.what());
  }
  check(parts.size() == 2 && parts["provider"] == norvel::kSettingsProvider,
        "the provider comes back", text);
  check(parts["data source"] == path, "the data source comes back unchanged", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkParsed(text);
  checkDataSource(text);
  return 0;
}
