#include "wine/windows_binary.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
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

#if defined(__x86_64__)
// The kernel's code segment for 32-bit user code (__USER32_CS), which WoW64 switches to.
constexpr uint16_t k32BitCodeSegment = 0x23;
constexpr unsigned char kHalt = 0xf4;  // privileged: faults wherever it runs in user mode
enum ProbeStatus { kRan = 0, kDidNotRun = 1, kNotAsked = 2 };

// Where the probe faulted tells whether it got there: in the 32-bit code, or at the jump.
void onProbeFault(int, siginfo_t*, void* context) {
  const auto* state = static_cast<const ucontext_t*>(context);
  const auto segment = static_cast<uint16_t>(state->uc_mcontext.gregs[REG_CSGSFS] & 0xffff);
  ::_exit(segment == k32BitCodeSegment ? kRan : kDidNotRun);
}

// The probe's child: jumps to one instruction in 32-bit mode, below 4 GiB, and ends in its fault
// handler. Only calls that are safe after fork in a program with threads.
[[noreturn]] void probe32BitCode() {
  static char signalStack[16384];
  const stack_t alternate{signalStack, 0, sizeof signalStack};
  struct sigaction action {};
  action.sa_sigaction = onProbeFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  if (::sigaltstack(&alternate, nullptr) != 0 || ::sigaction(SIGSEGV, &action, nullptr) != 0 ||
      ::sigaction(SIGBUS, &action, nullptr) != 0 || ::sigaction(SIGILL, &action, nullptr) != 0)
    ::_exit(kNotAsked);
  void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (page == MAP_FAILED) ::_exit(kNotAsked);
  *static_cast<unsigned char*>(page) = kHalt;
  struct __attribute__((packed)) {
    uint32_t offset;
    uint16_t segment;
  } target{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(page)), k32BitCodeSegment};
  asm volatile("ljmpl *%0" : : "m"(target) : "memory");
  ::_exit(kDidNotRun);
}
#endif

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

bool kernelRuns32BitCode() {
#if defined(__x86_64__)
  const pid_t child = ::fork();
  if (child < 0) return true;
  if (child == 0) probe32BitCode();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return !WIFEXITED(status) || WEXITSTATUS(status) != kDidNotRun;
#else
  return true;
#endif
}

}  // namespace norvel
