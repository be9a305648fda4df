#include "run/windows_binary.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "platform/descriptor_io.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/program_run.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr uint16_t kMachineI386 = 0x14c;
constexpr uint16_t kMachineX86_64 = 0x8664;
constexpr std::chrono::milliseconds kProbeTimeout{5000};

// The smallest 32-bit x86 program: an ELF header, one loaded segment, and exit(0) through the
// 32-bit system call gate (mov eax, 1; xor ebx, ebx; int 0x80).
constexpr unsigned char k32BitProgram[] = {
    0x7f, 'E',  'L',  'F',  1,    1, 1, 0, 0,    0,    0,    0,    0,    0,    0,    0,
    2,    0,    3,    0,    1,    0, 0, 0, 0x54, 0x80, 0x04, 0x08, 0x34, 0,    0,    0,
    0,    0,    0,    0,    0,    0, 0, 0, 0x34, 0,    0x20, 0,    1,    0,    0,    0,
    0,    0,    0,    0,    1,    0, 0, 0, 0,    0,    0,    0,    0,    0x80, 0x04, 0x08,
    0,    0x80, 0x04, 0x08, 0x5d, 0, 0, 0, 0x5d, 0,    0,    0,    5,    0,    0,    0,
    0,    0x10, 0,    0,    0xb8, 1, 0, 0, 0,    0x31, 0xdb, 0xcd, 0x80};

uint32_t littleEndian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Nothing to answer while the probe runs: it ends at once, or within its short limit.
class NoWindow : public EventPump {
 public:
  void processPendingEvents() override {}
  bool endRequested() const override { return false; }
};

}  // namespace

PeMachine peMachine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char dos[64] = {};
  if (!in.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
    return PeMachine::NotWindowsProgram;
  unsigned char pe[6] = {};
  if (!in.seekg(littleEndian(dos + 0x3c, 4)) || !in.read(reinterpret_cast<char*>(pe), sizeof pe) ||
      pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
    return PeMachine::NotWindowsProgram;
  switch (littleEndian(pe + 4, 2)) {
    case kMachineI386:
      return PeMachine::I386;
    case kMachineX86_64:
      return PeMachine::X86_64;
    default:
      return PeMachine::Other;
  }
}

bool kernelRuns32BitPrograms() {
  FileDescriptor program(::memfd_create("norvel-32-bit-probe", MFD_CLOEXEC));
  if (!program.valid() ||
      writeAll(program.get(), reinterpret_cast<const char*>(k32BitProgram), sizeof k32BitProgram) !=
          0 ||
      ::fchmod(program.get(), 0700) != 0)
    return true;
  NoWindow noWindow;
  try {
    // Refused by the kernel, the C library hands the file to the shell as a script, which cannot
    // open it (closed on that exec) and fails: only a kernel that ran it gives status 0.
    return runAndWait({{"/proc/self/fd/" + std::to_string(program.get())}, {}, {}, kProbeTimeout},
                      noWindow)
        .succeeded();
  } catch (const Failure&) {
    return true;
  }
}

}  // namespace norvel
