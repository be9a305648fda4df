// Any bytes as a control or program file: the PE header reader never reads outside the file,
// never hangs and names a machine only when the bytes hold a PE header for it, where the DOS
// header's e_lfanew (at 0x3c) points.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "wine/wine.h"

namespace fs = std::filesystem;
using norvel::PeMachine;
using norvel::fuzz::check;

namespace {

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kNewHeaderOffset = 0x3c;
constexpr size_t kSignatureAndMachine = 6;

const fs::path& programFile() {
  static const norvel::fuzz::ScratchFolder scratch(
      fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
  static const fs::path file = scratch.path() / "CONTROL.OCX";
  return file;
}

// What the header says, read a second way: straight from the bytes in memory.
PeMachine expectedMachine(const std::string& bytes) {
  if (bytes.size() < kDosHeaderSize || bytes[0] != 'M' || bytes[1] != 'Z') {
    return PeMachine::NotWindowsProgram;
  }
  uint32_t offset = 0;
  for (int i = 3; i >= 0; --i) {
    offset = (offset << 8) | static_cast<unsigned char>(bytes[kNewHeaderOffset + i]);
  }
  if (offset > bytes.size() || bytes.size() - offset < kSignatureAndMachine ||
      bytes.compare(offset, 4, std::string("PE\0\0", 4)) != 0) {
    return PeMachine::NotWindowsProgram;
  }
  const unsigned machine = static_cast<unsigned char>(bytes[offset + 4]) |
                           static_cast<unsigned>(static_cast<unsigned char>(bytes[offset + 5]))
                               << 8;
  if (machine == 0x14c) return PeMachine::I386;
  if (machine == 0x8664) return PeMachine::X86_64;
  return PeMachine::Other;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(programFile(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  check(norvel::peMachine(programFile()) == expectedMachine(bytes),
        "the machine read from the file is the one its header names");
  return 0;
}
