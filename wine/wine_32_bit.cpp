#include "wine/wine_32_bit.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include "wine/windows_binary.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr char kInstall32BitSide[] =
    "请以 root 执行 dpkg --add-architecture i386 && apt install wine32（Debian 上先 apt-get "
    "update，软件包名为 wine32:i386）";
constexpr char kOrWoW64[] =
    "，或改用以 WoW64 方式构建的 Wine（它在 64 位的 Wine 进程中运行 32 位的 Windows 程序，不需要 "
    "32 "
    "位的 Linux 部分）";
constexpr char kNo32BitSide[] = "本机的 Wine 没有 32 位部分，不能运行 32 位的程序和控件";
constexpr char kWin32WithoutSide[] =
    "WINEARCH=win32 要求 32 位的 Wine 前缀，而本机的 Wine 只有 64 位部分。";
constexpr char kWoW64RefusesWin32[] =
    "WINEARCH=win32 要求 32 位的 Wine 前缀，而本机的 Wine 以 WoW64 方式构建，不支持 32 位的前缀"
    "（WINEARCH is set to 'win32' but this is not supported in wow64 mode）。请去掉 "
    "WINEARCH（或设为 "
    "win64）：32 位的程序和控件在 64 位的前缀中运行";
constexpr char kWoW64Win32Prefix[] =
    "Wine 前缀是 32 位的（建立时设了 WINEARCH=win32），而本机的 Wine 以 WoW64 方式构建，不支持 32 "
    "位的前缀（WINEARCH is set to 'win32' but this is not supported in wow64 "
    "mode），不能运行其中的程序"
    "和控件";
constexpr char kWoW64NewPrefix[] =
    "请不设 WINEARCH，用一个新的 64 位前缀安装（例如 --prefix 指向新的文件夹），32 "
    "位的程序和控件在其中"
    "运行";
constexpr char kPrefixWithout32Bit[] =
    "Wine 前缀是 64 位的，建立时没有 32 位支持，不能运行 32 位的程序和控件";
constexpr char kPrefixUpdateFirst[] = "请执行 WINEPREFIX=";
constexpr char kPrefixUpdate[] = "，再执行 WINEPREFIX=";
constexpr char kPrefixUpdateEnd[] = " wineboot -u 更新该前缀";
constexpr char kKernelNo32Bit[] =
    "本机的内核不能运行 32 位程序（Exec format error），Wine 因而不能运行 32 位的程序和控件";
constexpr char kKernelChange[] =
    "请换用能运行 32 位程序的内核（编译时启用 CONFIG_IA32_EMULATION，启动参数中没有 "
    "ia32_emulation=0），或改用 64 位的程序和控件";
constexpr char kKernelNo32BitCode[] =
    "本机的内核不能运行 32 位代码（没有 32 位的代码段，例如启动参数 ia32_emulation=0 "
    "或虚拟机不支持），"
    "以 WoW64 方式构建的 Wine 因而也不能运行 32 位的程序和控件";
constexpr char kKernelChangeForWoW64[] =
    "请换用能运行 32 位代码的内核（编译时启用 CONFIG_IA32_EMULATION，启动参数中没有 "
    "ia32_emulation=0），或改用 64 位的程序和控件";
constexpr char kKernelRefuses32BitSide[] =
    "本机的内核不能运行 32 位程序（Exec format error），而本机的 Wine 装有 32 位部分（wine32），"
    "会用它启动，每次调用都会失败。请以 root 执行 apt remove wine32:i386 只留 64 位的 Wine，"
    "或换用能运行 32 位程序的内核（编译时启用 CONFIG_IA32_EMULATION，启动参数中没有 "
    "ia32_emulation=0）";
constexpr char kNamedStart[] = "（";
constexpr char kNamedSeparator[] = "、";
constexpr char kNamedEnd[] = "）。";

// The architecture a prefix's registry says it was built for ("win32", "win64"); empty for a
// prefix still to be built.
std::string prefixArchitecture(const fs::path& prefix) {
  std::ifstream registry(prefix / "system.reg");
  std::string line;
  constexpr std::string_view kArch = "#arch=";
  for (int i = 0; i < 8 && std::getline(registry, line); ++i) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(kArch, 0) == 0) return line.substr(kArch.size());
  }
  return "";
}

// A prefix Wine built for 64-bit programs only (architecture as its registry says): win64 and no
// folder for the 32-bit system files.
bool prefixLacks32Bit(const fs::path& prefix, const std::string& architecture) {
  std::error_code error;
  return architecture == "win64" && !fs::is_directory(prefix / "drive_c/windows/syswow64", error);
}

bool kernelRuns32Bit(const WineLookup& lookup) {
  return lookup.kernelRuns32Bit ? *lookup.kernelRuns32Bit : norvel::kernelRuns32BitPrograms();
}

bool kernelRuns32BitCode(const WineLookup& lookup) {
  return lookup.kernelRuns32BitCode ? *lookup.kernelRuns32BitCode : norvel::kernelRuns32BitCode();
}

std::string prefixUpdate(const fs::path& prefix) {
  return prefix.string() + kPrefixUpdateEnd;
}

// A WoW64 Wine needs no 32-bit Linux part, and of the kernel only its 32-bit code segment: then a
// prefix it can run them in.
std::string whyWoW64CannotRun(const WineLookup& lookup, const fs::path& prefix,
                              const std::string& named) {
  if (!kernelRuns32BitCode(lookup)) return kKernelNo32BitCode + named + kKernelChangeForWoW64;
  const std::string architecture = prefixArchitecture(prefix);
  if (architecture == "win32") return kWoW64Win32Prefix + named + kWoW64NewPrefix;
  if (prefixLacks32Bit(prefix, architecture))
    return kPrefixWithout32Bit + named + kPrefixUpdateFirst + prefixUpdate(prefix);
  return "";
}

// Wine's 32-bit Unix side runs them on a kernel that runs 32-bit Linux programs.
std::string whyUnixSideCannotRun(const WineLookup& lookup, const fs::path& prefix,
                                 const std::string& named) {
  // A WoW64 Wine is advised only where this kernel would run its 32-bit code; asked only when a
  // refusal advises it.
  const auto orWoW64 = [&lookup] { return kernelRuns32BitCode(lookup) ? kOrWoW64 : ""; };
  if (!kernelRuns32Bit(lookup)) return kKernelNo32Bit + named + kKernelChange + orWoW64();
  if (lookup.wine->side32Bit == Wine32BitSide::None)
    return kNo32BitSide + named + kInstall32BitSide + orWoW64();
  if (prefixLacks32Bit(prefix, prefixArchitecture(prefix)))
    return kPrefixWithout32Bit + named + kInstall32BitSide + kPrefixUpdate + prefixUpdate(prefix);
  return "";
}

}  // namespace

std::string why32BitProgramsCannotRun(const WineLookup& lookup, const fs::path& prefix,
                                      const std::vector<fs::path>& windowsPrograms) {
  std::string named;
  for (const fs::path& file : windowsPrograms)
    if (peMachine(file) == PeMachine::I386)
      named += (named.empty() ? kNamedStart : kNamedSeparator) + file.filename().string();
  if (named.empty()) return "";
  named += kNamedEnd;
  if (lookup.wine->side32Bit == Wine32BitSide::WoW64)
    return whyWoW64CannotRun(lookup, prefix, named);
  return whyUnixSideCannotRun(lookup, prefix, named);
}

std::string whyWineCannotStart(const WineLookup& lookup) {
  const Wine32BitSide side = lookup.wine->side32Bit;
  if (lookup.architecture == "win32" && side == Wine32BitSide::WoW64) return kWoW64RefusesWin32;
  if (lookup.architecture == "win32" && side == Wine32BitSide::None)
    return std::string(kWin32WithoutSide) + kInstall32BitSide;
  // With its 32-bit side installed, `wine` starts through its 32-bit loader, which such a kernel
  // refuses: every call would end with status 126 and no word on why.
  if (side == Wine32BitSide::Unix && !kernelRuns32Bit(lookup)) return kKernelRefuses32BitSide;
  return "";
}

}  // namespace norvel
