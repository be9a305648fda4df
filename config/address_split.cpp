#include "config/address_split.h"

namespace norvel {

AddressParts splitAddress(std::string_view address) {
  auto begin = address.find_first_not_of(' ');
  address = begin == std::string_view::npos
                ? std::string_view()
                : address.substr(begin, address.find_last_not_of(' ') - begin + 1);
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
