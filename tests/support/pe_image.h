#pragma once

#include <cstdint>
#include <string>

namespace norvel::test {

// A minimal PE image header for the machine (0x14c i386, 0x8664 x86-64): the DOS stub's "MZ", the
// offset of the PE header at 0x3c, then "PE\0\0" and the machine field.
std::string peImage(std::uint16_t machine);

}  // namespace norvel::test
