#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace norvel {

// The four parts of a network card's address as the station table stores them.
using AddressParts = std::array<std::optional<std::string>, 4>;

// Splits an address (trimmed first as every setting is, see trimSetting) from the left in three
// passes, each on the first "." of what remains: the pass's part is the text before that dot
// (possibly empty), and the text after it remains. A pass that finds no dot gives no part and
// leaves the text as it was. The fourth part is whatever remains, dots included. Nothing is
// checked: spaces inside and non-digits stay in the parts.
AddressParts splitAddress(std::string_view address);

}  // namespace norvel
