// Any text as a network card's address: the parts the split gives, joined again with dots, are
// the address trimmed as every setting is, and only the fourth part may hold a dot.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/address_split.h"
#include "fuzz_check.h"
#include "platform/text_encoding.h"

using norvel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  norvel::AddressParts parts = norvel::splitAddress(text);
  check(parts[3].has_value(), "the fourth part is always there", text);
  std::string joined;
  bool missingSeen = false;
  for (int i = 0; i < 3; ++i) {
    if (!parts[i]) {
      missingSeen = true;
      continue;
    }
    check(!missingSeen, "a missing part is never followed by a present one", text);
    check(parts[i]->find('.') == std::string::npos, "the first three parts hold no dot", text);
    joined += *parts[i] + ".";
  }
  joined += *parts[3];
  check(joined == norvel::trimSetting(text), "the parts join to the address", text);
  return 0;
}
