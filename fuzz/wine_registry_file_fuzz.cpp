// Any bytes as Wine's registry file (system.reg of a prefix another program writes): they are read
// without a throw or a read outside the text, and looking a value up by its key and name gives
// the data of the first value read under that key and name, which is what status and the
// uninstall go by.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/text_encoding.h"
#include "system/run_value.h"
#include "system/wine_registry_file.h"

using norvel::fuzz::check;

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return norvel::lowerAscii(a) == norvel::lowerAscii(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<norvel::RegistryValue> values = norvel::wineRegistryValues(text);
  for (size_t i = 0; i < values.size(); ++i) {
    const norvel::RegistryValue& value = values[i];
    size_t first = 0;
    while (!sameIgnoringCase(values[first].key, value.key) ||
           !sameIgnoringCase(values[first].name, value.name)) {
      ++first;
    }
    check(norvel::findWineValue(values, value.key, value.name) == values[first].data,
          "a lookup gives the first value of that key and name", value.key + "\n" + value.name);
  }
  // The Run value as status and the uninstall read it: one of those read, or none.
  if (auto run = norvel::wineRunValue(values, "NorvelF")) {
    bool found = false;
    for (const auto& value : values) found = found || value.data == *run;
    check(found, "the Run value is one of the values read");
  }
  return 0;
}
