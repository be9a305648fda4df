/*
 * Builds a 0x80-byte zero-filled header and writes the machine field low byte first.
 */
#include "pe_image.h"

namespace norvel::test {

std::string peImage(std::uint16_t machine) {
  std::string bytes(0x80, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3c] = 0x40;
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  // 0x8664 gives bytes 0x64 then 0x86.
  bytes[0x44] = static_cast<char>(machine & 0xff);
  bytes[0x45] = static_cast<char>(machine >> 8);
  return bytes;
}

}  // namespace norvel::test
