#pragma once

#include <filesystem>

namespace norvel {

// The machine a Windows program is built for, read from its PE header.
enum class PeMachine { NotWindowsProgram, I386, X86_64, Other };
PeMachine peMachine(const std::filesystem::path& file);

// True when this machine's kernel starts 32-bit x86 programs, which Wine's 32-bit side is. Asked
// by starting a tiny one: kernels built without that support, or started with
// ia32_emulation=0, refuse it with "Exec format error". Any other failure to start it says yes:
// only the kernel's refusal is known to stand against 32-bit programs.
bool kernelRuns32BitPrograms();

// True when this machine's kernel runs 32-bit x86 code in a 64-bit program, which a WoW64 Wine
// does for 32-bit Windows programs: the kernel's 32-bit code segment is there to switch to. Asked
// by jumping to one instruction in 32-bit mode in a child process: kernels that refuse 32-bit
// programs may have it (older ones built without that support) or not (ia32_emulation=0, and
// some virtual machines). A probe that cannot be made says yes.
bool kernelRuns32BitCode();

}  // namespace norvel
