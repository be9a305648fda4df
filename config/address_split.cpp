#include "config/address_split.h"

#include "platform/text_encoding.h"

namespace norvel {

AddressParts splitAddress(std::string_view address) {
  const std::string trimmed = trimSetting(std::string(address));
  // The view now points into trimmed, which must outlive the loop.
  address = trimmed;
  AddressParts parts;
  for (int pass = 0; pass < 3; ++pass) {
    auto dot = address.find('.');
    if (dot == std::string_view::npos) continue;
    parts[pass] = std::string(address.substr(0, dot));
    address.remove_prefix(dot + 1);
  }
  parts[3] = std::string(address);
  return parts;
}

}  // namespace norvel
