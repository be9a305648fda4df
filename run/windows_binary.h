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

}  // namespace norvel
