/*
 * Builds the reasons, for the user, why Wine or its 32-bit programs cannot run on this machine.
 * The checks run in a fixed order: the kernel's 32-bit support, then Wine's 32-bit side, then the
 * prefix. Each check gives one message made from the fixed texts below, with the 32-bit program
 * names put in; an empty string means nothing was found.
 */
#include "run/wine_32_bit.h"

#include <fstream>
#include <system_error>

#include "run/windows_binary.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr char kInstall32BitSide[] =
    "请以 root 执行 dpkg --add-architecture i386 && apt install wine32（Debian 上先 apt-get "
    "update，软件包名为 wine32:i386）";
constexpr char kNo32BitSide[] = "本机的 Wine 没有 32 位部分，不能运行 32 位的程序和控件";
constexpr char kWin32WithoutSide[] =
    "WINEARCH=win32 要求 32 位的 Wine 前缀，而本机的 Wine 只有 64 位部分。";
constexpr char kPrefixWithout32Bit[] =
    "Wine 前缀是 64 位的，建立时没有 32 位支持，不能运行 32 位的程序和控件";
constexpr char kPrefixUpdate[] = "，再执行 WINEPREFIX=";
constexpr char kPrefixUpdateEnd[] = " wineboot -u 更新该前缀";
constexpr char kKernelNo32Bit[] =
    "本机的内核不能运行 32 位程序（Exec format error），Wine 因而不能运行 32 位的程序和控件";
constexpr char kKernelChange[] =
    "请换用能运行 32 位程序的内核（编译时启用 CONFIG_IA32_EMULATION，启动参数中没有 "
    "ia32_emulation=0），或改用 64 位的程序和控件";
constexpr char kKernelRefuses32BitSide[] =
    "本机的内核不能运行 32 位程序（Exec format error），而本机的 Wine 装有 32 位部分（wine32），"
    "会用它启动，每次调用都会失败。请以 root 执行 apt remove wine32:i386 只留 64 位的 Wine，"
    "或换用能运行 32 位程序的内核（编译时启用 CONFIG_IA32_EMULATION，启动参数中没有 "
    "ia32_emulation=0）";
constexpr char kNamedStart[] = "（";
constexpr char kNamedSeparator[] = "、";
constexpr char kNamedEnd[] = "）。";

// A prefix Wine built for 64-bit programs only: its registry says win64 and it has no folder for
// the 32-bit system files.
bool prefixLacks32Bit(const fs::path& prefix) {
  // Only the first eight lines of system.reg are searched for the win64 marker. A missing file
  // reads no lines, so such a prefix is not treated as lacking 32-bit support.
  std::ifstream registry(prefix / "system.reg");
  std::string line;
  bool win64 = false;
  for (int i = 0; i < 8 && std::getline(registry, line); ++i)
    win64 = win64 || line.rfind("#arch=win64", 0) == 0;
  std::error_code error;
  // With an error_code, a stat error also counts as no syswow64 folder.
  return win64 && !fs::is_directory(prefix / "drive_c/windows/syswow64", error);
}

bool kernelRuns32Bit(const WineLookup& lookup) {
  // An answer already stored in the lookup decides; without one, the kernel probe's answer does.
  return lookup.kernelRuns32Bit.value_or(kernelRuns32BitPrograms());
}

}  // namespace

std::string why32BitProgramsCannotRun(const WineLookup& lookup, const fs::path& prefix,
                                      const std::vector<fs::path>& windowsPrograms) {
  // Only I386 programs are named. For example, a.ocx and b.ocx give the start mark, a.ocx, the
  // separator, b.ocx, then the end mark.
  std::string named;
  for (const fs::path& file : windowsPrograms)
    if (peMachine(file) == PeMachine::I386)
      named += (named.empty() ? kNamedStart : kNamedSeparator) + file.filename().string();
  // With no 32-bit program, nothing here stands against the run.
  if (named.empty()) return "";
  named += kNamedEnd;
  // The first failing check wins, so the message names one cause: kernel, then Wine's 32-bit side,
  // then the prefix.
  if (!kernelRuns32Bit(lookup)) return kKernelNo32Bit + named + kKernelChange;
  if (!lookup.wine->runs32Bit) return kNo32BitSide + named + kInstall32BitSide;
  // The prefix message adds the install advice and a wineboot -u command for this exact prefix
  // path.
  if (prefixLacks32Bit(prefix))
    return kPrefixWithout32Bit + named + kInstall32BitSide + kPrefixUpdate + prefix.string() +
           kPrefixUpdateEnd;
  return "";
}

std::string whyWineCannotStart(const WineLookup& lookup) {
  // Only WINEARCH equal to win32 needs the 32-bit side; any other value passes this check.
  if (lookup.architecture == "win32" && !lookup.wine->runs32Bit)
    return std::string(kWin32WithoutSide) + kInstall32BitSide;
  // With its 32-bit side installed, `wine` starts through its 32-bit loader, which such a kernel
  // refuses: every call would end with status 126 and no word on why.
  if (lookup.wine->runs32Bit && !kernelRuns32Bit(lookup)) return kKernelRefuses32BitSide;
  return "";
}

}  // namespace norvel
