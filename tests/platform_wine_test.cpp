// Running Windows programs under Wine: which Wine, the environment of each call, waiting with the
// window answering, the PE header check, and paths found as Wine finds them. Wine itself is
// played by the recording stand-in under tests/support/wine-stand-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pe_image.h"
#include "platform/drive_map.h"
#include "platform/event_pump.h"
#include "platform/failure.h"
#include "platform/install_log.h"
#include "platform/program_run.h"
#include "recording_services.h"
#include "temp_folder.h"
#include "wine/windows_binary.h"
#include "wine/wine.h"

namespace fs = std::filesystem;
using namespace norvel;
using norvel::test::peImage;
using norvel::test::readFile;
using norvel::test::TempFolder;
using norvel::test::writeFile;

namespace {

void makeExecutable(const fs::path& file, const std::string& text = "#!/bin/sh\n") {
  writeFile(file, text);
  fs::permissions(file, fs::perms::owner_all);
}

std::string logText(const InstallLog& log) {
  std::string text;
  for (const auto& line : log.lines()) text += line + "\n";
  return text;
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// True while the process runs (a zombie waiting to be reaped has ended).
bool running(pid_t process) {
  const std::string stat = readFile("/proc/" + std::to_string(process) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

TEST(DriveMapCase, ExistingComponentsAreFoundWithoutRegardToCase) {
  TempFolder temp;
  DriveMap drives(temp.path() / "prefix");
  drives.ensureLayout();
  const fs::path c = fs::canonical(temp.path() / "prefix" / "drive_c");
  for (const char* folder : {"Program Files/Norvel", "NorvelFile/date", "ab", "AB", "Ab", "xY"})
    fs::create_directories(c / folder);
  writeFile(c / "Program Files/Norvel/NorVelT.exe", "x");
  struct Case {
    const char* windows;
    fs::path expected;
  };
  const Case cases[] = {
      {"c:\\program files\\Norvel", c / "Program Files/Norvel"},
      {"c:\\PROGRAM FILES\\NORVEL\\norvelt.EXE", c / "Program Files/Norvel/NorVelT.exe"},
      {"c:\\norvelfile\\DATE\\unitlib.mdb", c / "NorvelFile/date/unitlib.mdb"},
      {"c:\\norvelfile\\new\\Sub", c / "NorvelFile/new/Sub"},  // missing parts as typed
      {"c:\\ab", c / "ab"},                                    // an exact match wins
      {"c:\\aB\\x", c / "AB/x"},                               // else the first in byte order
      {"c:\\XY", c / "xY"},
      {"c:\\Neu", c / "Neu"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.windows);
    EXPECT_EQ(drives.toNative(one.windows), one.expected);
  }
}

TEST(DriveMapCase, WhatTheMapRemembersOfAFolderFollowsItsChanges) {
  TempFolder temp;
  DriveMap drives(temp.path() / "prefix");
  drives.ensureLayout();
  const fs::path c = fs::canonical(temp.path() / "prefix" / "drive_c");
  fs::create_directories(c / "Soft");
  EXPECT_EQ(drives.toNative("c:\\soft\\new"), c / "Soft/new");
  // Made by someone else: the folder's change time tells (after a tick of the file system's clock).
  ::usleep(20000);
  fs::create_directories(c / "Soft/NEW");
  EXPECT_EQ(drives.toNative("c:\\soft\\new"), c / "Soft/NEW");
  // Made by the program and noted: found at once.
  fs::create_directories(c / "Soft/Other");
  drives.noteCreated(c / "Soft/Other");
  EXPECT_EQ(drives.toNative("c:\\SOFT\\OTHER\\x"), c / "Soft/Other/x");
  // Removed: the folder's change time tells again.
  ::usleep(20000);
  fs::remove(c / "Soft/NEW");
  EXPECT_EQ(drives.toNative("c:\\soft\\new"), c / "Soft/new");
}

TEST(FindWine, WineVariableOrWineOnPath) {
  TempFolder temp;
  const fs::path bin = temp.path() / "bin";
  makeExecutable(bin / "wine");
  makeExecutable(bin / "mywine");
  writeFile(temp.path() / "plain/wine", "not executable");
  fs::create_directories(temp.path() / "folder/wine");
  const std::string path = (temp.path() / "plain").string() + ":" + bin.string();
  const std::string standIn = wineStandIn().string();
  struct Case {
    const char* wine;  // nullptr: unset
    std::string pathVariable;
    fs::path found;  // empty: no Wine
    std::string note;
  };
  const Case cases[] = {
      {nullptr, path, bin / "wine", ""},
      {"", path, bin / "wine", ""},
      {"mywine", path, bin / "mywine", ""},
      {standIn.c_str(), "", standIn, ""},
      {nullptr, (temp.path() / "plain").string(), "", "no Wine: `wine` is not on PATH"},
      {"/nowhere/wine", path, "", "no Wine: WINE names no executable file: /nowhere/wine"},
      {"nosuchwine", path, "", "no Wine: WINE names no executable file: nosuchwine"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.wine == nullptr ? "(unset)" : one.wine);
    WineLookup lookup = findWine(one.wine, one.pathVariable.c_str(), nullptr);
    EXPECT_EQ(lookup.wine ? lookup.wine->program : fs::path(), one.found);
    EXPECT_EQ(lookup.note, one.note);
  }
  const std::string notAFile = (temp.path() / "folder/wine").string();
  EXPECT_FALSE(findWine(notAFile.c_str(), path.c_str(), nullptr).wine);
  const std::string plain = (temp.path() / "plain/wine").string();
  EXPECT_FALSE(findWine(plain.c_str(), path.c_str(), nullptr).wine);
}

// What runs 32-bit code and where the wineserver is are read from the installation the program
// belongs to, as each kind of Wine lays it out.
TEST(FindWine, ServerAndThirtyTwoBitSideBelongToTheProgramsInstallation) {
  TempFolder temp;
  const fs::path top = temp.path();
  // Debian 12's Wine without wine32: a few 32-bit Windows files beside the 64-bit side.
  makeExecutable(top / "wine64only/bin/wine");
  makeExecutable(top / "wine64only/bin/wineserver");
  writeFile(top / "wine64only/lib/x86_64-linux-gnu/wine/x86_64-unix/ntdll.so", "");
  writeFile(top / "wine64only/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll", "");
  // With wine32: the 32-bit Unix side in the i386 library folder.
  makeExecutable(top / "both/bin/wine");
  fs::create_directories(top / "both/lib/i386-linux-gnu/wine/i386-unix");
  // A WoW64 build as Debian's unstable suite has it: the wineserver only in the library folder.
  makeExecutable(top / "wow64/bin/wine");
  writeFile(top / "wow64/lib/x86_64-linux-gnu/wine/x86_64-unix/ntdll.so", "");
  writeFile(top / "wow64/lib/x86_64-linux-gnu/wine/i386-windows/ntdll.dll", "");
  makeExecutable(top / "wow64/lib/x86_64-linux-gnu/wine/wineserver");
  // Wine's own installation: WoW64 in lib/wine, and the old way with both sides there.
  makeExecutable(top / "own-wow64/bin/wine");
  makeExecutable(top / "own-wow64/bin/wineserver");
  writeFile(top / "own-wow64/lib/wine/x86_64-unix/ntdll.so", "");
  writeFile(top / "own-wow64/lib/wine/i386-windows/ntdll.dll", "");
  makeExecutable(top / "own-old/bin/wine");
  writeFile(top / "own-old/lib/wine/x86_64-unix/ntdll.so", "");
  writeFile(top / "own-old/lib/wine/i386-windows/ntdll.dll", "");
  writeFile(top / "own-old/lib/wine/i386-unix/ntdll.so", "");
  makeExecutable(top / "server");
  // A link to the program, as an alternatives link or a user's own folder on PATH has it.
  fs::create_directories(top / "mine");
  fs::create_symlink(top / "both/bin/wine", top / "mine/wine");
  fs::create_directories(top / "linked-wow64");
  fs::create_symlink(top / "wow64/bin/wine", top / "linked-wow64/wine");

  struct Case {
    const char* name;
    fs::path wine;  // as WINE names it; empty: `wine` on PATH
    fs::path path;
    Wine32BitSide side;
    fs::path server;
  };
  const Case cases[] = {
      {"64-bit only", top / "wine64only/bin/wine", "", Wine32BitSide::None,
       top / "wine64only/bin/wineserver"},
      {"32-bit Unix side, through a link on PATH", "", top / "mine", Wine32BitSide::Unix, ""},
      {"WoW64, server in the library folder", top / "wow64/bin/wine", "", Wine32BitSide::WoW64,
       top / "wow64/lib/x86_64-linux-gnu/wine/wineserver"},
      {"WoW64 through a link on PATH", "", top / "linked-wow64", Wine32BitSide::WoW64,
       top / "wow64/lib/x86_64-linux-gnu/wine/wineserver"},
      {"Wine's own WoW64 installation", top / "own-wow64/bin/wine", "", Wine32BitSide::WoW64,
       top / "own-wow64/bin/wineserver"},
      {"Wine's own installation with both sides", top / "own-old/bin/wine", "", Wine32BitSide::Unix,
       ""},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const std::string wine = one.wine.string();
    WineLookup lookup = findWine(wine.empty() ? nullptr : wine.c_str(), one.path.c_str(), nullptr);
    ASSERT_TRUE(lookup.wine);
    EXPECT_EQ(lookup.wine->side32Bit, one.side);
    EXPECT_EQ(lookup.wine->server, one.server);
  }
  // WINESERVER comes first.
  EXPECT_EQ(findWine((top / "wow64/bin/wine").c_str(), "", (top / "server").c_str()).wine->server,
            top / "server");
}

TEST(PeHeader, MachineOfAWindowsProgram) {
  TempFolder temp;
  struct Case {
    const char* name;
    std::string bytes;
    PeMachine machine;
  };
  const Case cases[] = {
      {"x86.ocx", peImage(0x14c), PeMachine::I386},
      {"x64.ocx", peImage(0x8664), PeMachine::X86_64},
      {"arm.ocx", peImage(0xaa64), PeMachine::Other},
      {"placeholder.ocx", "placeholder control\n", PeMachine::NotWindowsProgram},
      {"stub.ocx", peImage(0x14c).substr(0, 0x42), PeMachine::NotWindowsProgram},
      {"empty.ocx", "", PeMachine::NotWindowsProgram},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    writeFile(temp.path() / one.name, one.bytes);
    EXPECT_EQ(peMachine(temp.path() / one.name), one.machine);
  }
  EXPECT_EQ(peMachine(temp.path() / "missing.ocx"), PeMachine::NotWindowsProgram);
}

TEST(RunAndWait, ExitStatusOutputAndEnvironment) {
  TempFolder temp;
  ScriptedEventPump events;
  setenv("NORVEL_TEST_DROPPED", "x", 1);
  ProgramExit exit =
      runAndWait({{"sh", "-c", "pwd; echo \"$A${NORVEL_TEST_DROPPED-gone}\" >&2; exit 3"},
                  {{"A=set "}, {"NORVEL_TEST_DROPPED"}},
                  temp.path(),
                  std::chrono::seconds(10)},
                 events);
  unsetenv("NORVEL_TEST_DROPPED");
  EXPECT_EQ(exit.how, ProgramExit::How::Exited);
  EXPECT_EQ(exit.status, 3);
  EXPECT_FALSE(exit.succeeded());
  EXPECT_EQ(exit.describe(), "exit status 3");
  EXPECT_EQ(exit.output, temp.path().string() + "\nset gone");

  EXPECT_THROW(runAndWait({{"/nowhere/program"}, {}, {}}, events), Failure);
  EXPECT_THROW(runAndWait({{"true"}, {}, temp.path() / "missing"}, events), Failure);
}

TEST(RunAndWait, TheWindowAnswersWhileItWaitsAndATimeoutStopsTheWholeGroup) {
  TempFolder temp;
  ScriptedEventPump events;
  const fs::path pidFile = temp.path() / "pid";
  const auto started = std::chrono::steady_clock::now();
  // The program leaves a child of its own behind; the timeout must take it along.
  ProgramExit exit =
      runAndWait({{"sh", "-c", "sleep 30 & echo $! > \"$0\"; wait", pidFile.string()},
                  {},
                  {},
                  std::chrono::milliseconds(600)},
                 events);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(exit.how, ProgramExit::How::TimedOut);
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_GE(events.waits(), 5);  // about every 50 ms
  const pid_t sleeper = std::stoi(readFile(pidFile));
  for (int i = 0; i < 100 && running(sleeper); ++i) ::usleep(10000);
  EXPECT_FALSE(running(sleeper)) << "the program's child outlived the timeout";
}

TEST(RunAndWait, AProgramIsStoppedAtOnceWhenTheSetupProgramEnds) {
  ScriptedEventPump events;
  events.end();
  const auto started = std::chrono::steady_clock::now();
  ProgramExit exit = runAndWait({{"sleep", "30"}, {}, {}, std::chrono::seconds(20)}, events);
  EXPECT_EQ(exit.how, ProgramExit::How::Stopped);
  EXPECT_FALSE(exit.succeeded());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(WineTimeLimits, DefaultsOrTheSecondsNorvelWineTimeoutGives) {
  struct Case {
    const char* value;  // nullptr: unset
    int call, boot;
    bool noted;
  };
  const Case cases[] = {
      {nullptr, 20, 60, false}, {"", 20, 60, false},    {"5", 5, 60, false},
      {"120", 120, 120, false}, {"0", 20, 60, true},    {"-3", 20, 60, true},
      {"12s", 20, 60, true},    {"3601", 20, 60, true}, {"3600", 3600, 3600, false},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.value == nullptr ? "(unset)" : one.value);
    const WineTimeLimits limits = wineTimeLimits(one.value);
    EXPECT_EQ(limits.call.count(), one.call);
    EXPECT_EQ(limits.boot.count(), one.boot);
    EXPECT_EQ(!limits.note.empty(), one.noted);
  }
}

class WineCalls : public ::testing::Test {
 protected:
  TempFolder temp;
  InstallLog log;
  ScriptedEventPump events;
  void TearDown() override { unsetenv("WINE_STAND_IN_RULES"); }
  fs::path prefix() const { return temp.path() / "prefix"; }
  Wine standIn(bool chineseLocale, std::chrono::seconds callLimit = std::chrono::seconds(20)) {
    WineLookup lookup = standInWine();
    lookup.limits.call = callLimit;
    return Wine(lookup, chineseLocale, prefix(), log);
  }
  std::string calls() const { return readFile(prefix() / "wine-stand-in.log"); }
  // The calls without the environment the stand-in records after " | ".
  std::vector<std::string> callLines() const {
    std::vector<std::string> lines;
    std::istringstream text(calls());
    for (std::string line; std::getline(text, line);)
      lines.push_back(line.substr(0, line.find(" | ")));
    return lines;
  }
};

TEST_F(WineCalls, EveryCallGetsThePrefixQuietWineAndTheChineseLocaleWithoutADisplay) {
  setenv("DISPLAY", ":99", 1);
  Wine wine = standIn(true);
  ASSERT_TRUE(wine.used());
  EXPECT_TRUE(wine.prefixIsNew());
  ProgramExit exit = wine.run({"regsvr32", "/s", "/x y/A.OCX"}, events);
  unsetenv("DISPLAY");
  EXPECT_TRUE(exit.succeeded());
  EXPECT_FALSE(wine.prefixIsNew());
  EXPECT_NE(calls().find("wine regsvr32 /s /x y/A.OCX | LANG=zh_CN.UTF-8 WINEDEBUG=-all "
                         "WINEDLLOVERRIDES=winemenubuilder.exe,winedbg.exe=d;mscoree,mshtml= "
                         "DISPLAY=\n"),
            std::string::npos)
      << calls();
  EXPECT_NE(logText(log).find("command: " + wineStandIn().string() + " regsvr32 /s /x y/A.OCX\n"),
            std::string::npos);
  EXPECT_NE(logText(log).find("command ended: exit status 0"), std::string::npos);
  EXPECT_EQ(wine.programEnvironment(),
            (std::vector<std::string>{"WINEPREFIX=" + prefix().string(), "LANG=zh_CN.UTF-8"}));
}

// One wineserver for the whole run: started before the first call, stopped (never waited for)
// at the end, and only when the run started it.
TEST_F(WineCalls, OneSessionPerRun) {
  struct Case {
    const char* name;
    const char* rules;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"the run starts the server",
       "",
       {"wineserver -p30", "wine reg add x", "wine regsvr32 /s A.OCX", "wineserver -k"}},
      {"a server already serves the prefix: used, left running",
       "-p30=2",
       {"wineserver -p30", "wine reg add x", "wine regsvr32 /s A.OCX"}},
      {"the server does not start: each call on its own",
       "-p30=1",
       {"wineserver -p30", "wine reg add x", "wine regsvr32 /s A.OCX"}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    fs::remove(prefix() / "wine-stand-in.log");
    setenv("WINE_STAND_IN_RULES", one.rules, 1);
    Wine wine = standIn(true);
    EXPECT_TRUE(wine.run({"reg", "add", "x"}, events).succeeded());
    EXPECT_TRUE(wine.run({"regsvr32", "/s", "A.OCX"}, events).succeeded());
    wine.finish(events);
    EXPECT_EQ(callLines(), one.calls);
  }
  Wine unused = standIn(true);
  unused.finish(events);  // nothing ran: nothing to end
  EXPECT_EQ(countOf(calls(), "wineserver -k"), 0u);
}

TEST_F(WineCalls, AStuckCallIsStoppedAtItsLimitAndTheLaterCallsAreNotStarted) {
  setenv("WINE_STAND_IN_RULES", "*B.OCX*=hang", 1);
  Wine wine = standIn(true, std::chrono::seconds(1));
  wine.run({"reg", "add", "x"}, events);  // boots the prefix
  const auto started = std::chrono::steady_clock::now();
  try {
    wine.run({"regsvr32", "/s", "/p/B.OCX"}, events, "regsvr32 /s c:\\p\\B.OCX");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Wine 没有在 1 秒内完成 regsvr32 /s c:\\p\\B.OCX");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  try {
    wine.run({"regsvr32", "/s", "/p/C.OCX"}, events);
    FAIL() << "a call after the stuck one was started";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("未执行"), std::string::npos) << failure.what();
  }
  wine.finish(events);
  EXPECT_EQ(callLines(), (std::vector<std::string>{"wineserver -p30", "wine reg add x",
                                                   "wine regsvr32 /s /p/B.OCX", "wineserver -k"}));
  EXPECT_NE(logText(log).find("no answer within 1 s"), std::string::npos);
}

TEST_F(WineCalls, AFailedCallIsLoggedWithItsStatusAndOutput) {
  setenv("WINE_STAND_IN_RULES", "*B.OCX*=3", 1);
  Wine wine = standIn(true);
  ProgramExit exit = wine.run({"regsvr32", "/s", "B.OCX"}, events);
  EXPECT_EQ(exit.status, 3);
  EXPECT_NE(logText(log).find("command ended: exit status 3"), std::string::npos);
  // An ordinary failure leaves the session running for the next call.
  EXPECT_TRUE(wine.run({"regsvr32", "/s", "C.OCX"}, events).succeeded());
}

TEST_F(WineCalls, WithoutTheLocaleOrWithoutWineTheLogSaysSoOnce) {
  Wine noLocale = standIn(false);
  noLocale.used();
  noLocale.run({"reg", "query", "x"}, events);
  EXPECT_EQ(noLocale.programEnvironment(),
            (std::vector<std::string>{"WINEPREFIX=" + prefix().string()}));
  EXPECT_EQ(calls().find("LANG=zh_CN"), std::string::npos);
  EXPECT_EQ(countOf(logText(log), "locale zh_CN.UTF-8 is not installed"), 1u);

  // Missing: the first Wine step fails with the reason, the later ones are not started.
  Wine missing(findWine("/nowhere/wine", "", nullptr), true, prefix(), log);
  EXPECT_TRUE(missing.used());
  EXPECT_FALSE(missing.present());
  std::vector<std::string> reasons;
  for (int i = 0; i < 2; ++i) {
    try {
      missing.run({"reg"}, events);
    } catch (const Failure& failure) {
      reasons.push_back(failure.what());
    }
  }
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0],
            "未找到 Wine，已安装的程序无法运行。请安装 Wine（例如 apt install wine）后重新安装。");
  EXPECT_NE(reasons[1].find("未执行"), std::string::npos);
  missing.finish(events);
  EXPECT_EQ(countOf(logText(log), "no Wine: WINE names no executable file: /nowhere/wine"), 1u);

  // WINE=none: left out on purpose, said once.
  Wine none(findWine("none", "", nullptr), true, prefix(), log);
  EXPECT_FALSE(none.leftOutNoted());
  EXPECT_FALSE(none.used());
  EXPECT_FALSE(none.used());
  EXPECT_TRUE(none.leftOutNoted());
  EXPECT_EQ(countOf(logText(log), kWineLeftOut), 1u);
}

// Whether 32-bit programs run is asked of the Wine in use: a WoW64 build runs them whatever the
// kernel, in a 64-bit prefix with its 32-bit folder; a 32-bit Unix side needs a kernel that runs
// 32-bit programs; a Wine with neither runs none.
TEST_F(WineCalls, ThirtyTwoBitProgramsAreAskedOfWhatTheWineHas) {
  writeFile(temp.path() / "x86.ocx", peImage(0x14c));
  writeFile(temp.path() / "MCI32.OCX", peImage(0x14c));
  writeFile(temp.path() / "x64.ocx", peImage(0x8664));
  writeFile(temp.path() / "placeholder.ocx", "placeholder");
  const fs::path x86 = temp.path() / "x86.ocx", mci = temp.path() / "MCI32.OCX",
                 x64 = temp.path() / "x64.ocx", placeholder = temp.path() / "placeholder.ocx";
  const std::string win64Prefix =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
  const std::string win32Prefix =
      "WINE REGISTRY Version 2\r\n;; All keys relative to \\\\Machine\r\n\r\n#arch=win32\r\n";
  using Side = Wine32BitSide;
  struct Case {
    const char* name;
    bool kernel32Bit;
    Side side;
    std::string prefixRegistry;  // empty: a prefix not built yet
    bool syswow64;
    std::vector<std::string> said;      // empty: nothing stands against them
    std::vector<std::string> unsaid{};  // advice that does not fit this Wine
    bool kernelRuns32BitCode = true;    // the kernel's 32-bit code segment, which WoW64 uses
  };
  const Case cases[] = {
      {"all there", true, Side::Unix, "", false, {}},
      {"the kernel runs no 32-bit programs: named first",
       false,
       Side::Unix,
       "",
       false,
       {"内核不能运行 32 位程序", "（x86.ocx、MCI32.OCX）", "CONFIG_IA32_EMULATION",
        "ia32_emulation=0", "WoW64"}},
      {"no 32-bit side in Wine",
       true,
       Side::None,
       "",
       false,
       {"没有 32 位部分", "（x86.ocx、MCI32.OCX）",
        "dpkg --add-architecture i386 && apt install wine32", "WoW64"}},
      {"neither a 32-bit side nor a kernel for one",
       false,
       Side::None,
       "",
       false,
       {"内核不能运行 32 位程序", "（x86.ocx、MCI32.OCX）", "WoW64"}},
      // A WoW64 Wine would not run them on this kernel either: not advised.
      {"neither, on a kernel without a 32-bit code segment",
       false,
       Side::None,
       "",
       false,
       {"内核不能运行 32 位程序", "（x86.ocx、MCI32.OCX）"},
       {"WoW64"},
       false},
      {"a 64-bit prefix built without it",
       true,
       Side::Unix,
       win64Prefix,
       false,
       {"64 位", "（x86.ocx、MCI32.OCX）", "apt install wine32", "wineboot -u"}},
      {"a 64-bit prefix with its 32-bit folder", true, Side::Unix, win64Prefix, true, {}},
      {"WoW64 on a kernel without 32-bit programs, new prefix", false, Side::WoW64, "", false, {}},
      {"WoW64, a 64-bit prefix with its 32-bit folder", false, Side::WoW64, win64Prefix, true, {}},
      {"WoW64, a 64-bit prefix built without it",
       false,
       Side::WoW64,
       win64Prefix,
       false,
       {"64 位", "（x86.ocx、MCI32.OCX）", "wineboot -u"},
       {"apt install wine32", "内核"}},
      {"WoW64 on a kernel without a 32-bit code segment",
       false,
       Side::WoW64,
       win64Prefix,
       true,
       {"内核不能运行 32 位代码", "WoW64", "（x86.ocx、MCI32.OCX）", "ia32_emulation=0"},
       {"apt install wine32"},
       false},
      {"WoW64, a 32-bit prefix",
       false,
       Side::WoW64,
       win32Prefix,
       false,
       {"32 位的", "not supported in wow64 mode", "（x86.ocx、MCI32.OCX）", "新的 64 位前缀"},
       {"apt install wine32", "内核"}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    fs::remove_all(prefix());
    if (!one.prefixRegistry.empty()) writeFile(prefix() / "system.reg", one.prefixRegistry);
    if (one.syswow64) fs::create_directories(prefix() / "drive_c/windows/syswow64");
    WineLookup lookup = standInWine();
    lookup.wine->side32Bit = one.side;
    lookup.kernelRuns32Bit = one.kernel32Bit;
    lookup.kernelRuns32BitCode = one.kernelRuns32BitCode;
    Wine wine(lookup, true, prefix(), log);
    const std::string refusal = wine.cannotRun({x64, x86, placeholder, mci});
    EXPECT_EQ(refusal.empty(), one.said.empty()) << refusal;
    for (const std::string& part : one.said)
      EXPECT_NE(refusal.find(part), std::string::npos) << part << " in " << refusal;
    for (const std::string& part : one.unsaid)
      EXPECT_EQ(refusal.find(part), std::string::npos) << part << " in " << refusal;
    // Only 32-bit programs need any of it.
    EXPECT_EQ(wine.cannotRun({x64, placeholder}), "");
  }
}

// What stands against every Wine call is said before the first, which is not started, nor any
// later one: WINEARCH=win32 with a 64-bit-only Wine, and Wine's 32-bit side installed on a kernel
// that runs no 32-bit programs (`wine` would start through its 32-bit loader and every call end
// with status 126).
TEST_F(WineCalls, WhatStandsAgainstEveryCallIsSaidBeforeTheFirst) {
  struct Case {
    const char* name;
    const char* architecture;
    Wine32BitSide side;
    bool kernel32Bit;
    std::vector<std::string> said;  // empty: the calls run
  };
  const Case cases[] = {
      {"WINEARCH=win32, 64-bit-only Wine",
       "win32",
       Wine32BitSide::None,
       true,
       {"WINEARCH=win32", "apt install wine32"}},
      // A WoW64 Wine would end every call with its own words; said in Chinese, with what to do.
      {"WINEARCH=win32, WoW64 Wine",
       "win32",
       Wine32BitSide::WoW64,
       false,
       {"WINEARCH=win32", "WINEARCH is set to 'win32' but this is not supported in wow64 mode",
        "去掉 WINEARCH"}},
      {"32-bit side, kernel without 32-bit programs",
       "",
       Wine32BitSide::Unix,
       false,
       {"内核不能运行 32 位程序", "apt remove wine32:i386"}},
      {"64-bit-only Wine, kernel without 32-bit programs", "", Wine32BitSide::None, false, {}},
      {"WoW64 Wine, kernel without 32-bit programs", "", Wine32BitSide::WoW64, false, {}},
      {"WINEARCH=win64, WoW64 Wine", "win64", Wine32BitSide::WoW64, false, {}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    fs::remove_all(prefix());
    WineLookup lookup = standInWine();
    lookup.architecture = one.architecture;
    lookup.wine->side32Bit = one.side;
    lookup.kernelRuns32Bit = one.kernel32Bit;
    Wine wine(lookup, true, prefix(), log);
    std::string reason;
    try {
      wine.run({"reg", "add", "x"}, events);
    } catch (const Failure& failure) {
      reason = failure.what();
    }
    EXPECT_EQ(reason.empty(), one.said.empty()) << reason;
    for (const std::string& part : one.said)
      EXPECT_NE(reason.find(part), std::string::npos) << part << " in " << reason;
    if (one.said.empty()) continue;
    EXPECT_THROW(wine.run({"regsvr32", "/s", "A.OCX"}, events), Failure);
    EXPECT_EQ(calls(), "");
  }
}

// The kernel is asked by starting a tiny 32-bit program: where it refuses (these machines), the
// reason names the kernel; where it runs it, the kernel is not what stands against them.
TEST_F(WineCalls, TheKernelIsAskedWhetherItRuns32BitPrograms) {
  writeFile(temp.path() / "x86.ocx", peImage(0x14c));
  WineLookup lookup = standInWine();
  lookup.wine->side32Bit = Wine32BitSide::Unix;
  const std::string refusal =
      Wine(lookup, true, prefix(), log).cannotRun({temp.path() / "x86.ocx"});
  EXPECT_EQ(refusal.find("内核不能运行 32 位程序") != std::string::npos, !kernelRuns32BitPrograms())
      << refusal;
}

// The 32-bit code probe jumps into 32-bit mode in a child: whatever this kernel answers, the
// program itself goes on, and a kernel that runs 32-bit programs runs 32-bit code too.
TEST(KernelProbe, ThirtyTwoBitCodeIsAskedInAChild) {
  const bool runsCode = kernelRuns32BitCode();
  EXPECT_EQ(kernelRuns32BitCode(), runsCode);
  if (kernelRuns32BitPrograms()) {
    EXPECT_TRUE(runsCode);
  }
}

// After a reason was reported, no Wine call of the run is made.
TEST_F(WineCalls, ARefusedRunMakesNoWineCall) {
  Wine wine = standIn(true);
  wine.refuse();
  EXPECT_TRUE(wine.refused());
  EXPECT_THROW(wine.run({"reg", "add", "x"}, events), Failure);
  EXPECT_THROW(wine.step({{"set-run", "N", "d"}, {"reg", "add", "x"}}, events), Failure);
  wine.finish(events);
  EXPECT_EQ(calls(), "");
}

TEST(ProgramConversation, LineByLineUntilItsInputEnds) {
  ScriptedEventPump events;
  ProgramConversation program(
      {{"sh", "-c", "echo started >&2; while read -r line; do echo \"got $line\"; done; exit 4"},
       {},
       {}});
  for (const char* line : {"one", "two words", "三"}) {
    ASSERT_TRUE(program.send(line));
    EXPECT_EQ(program.nextLine(std::chrono::seconds(10), events), std::string("got ") + line);
  }
  const ProgramExit exit = program.finish(std::chrono::seconds(10), events);
  EXPECT_EQ(exit.describe(), "exit status 4");
  EXPECT_EQ(exit.output, "started");
  EXPECT_FALSE(program.running());
  // Its input is closed: nothing more goes there, and the setup program is not hurt by trying.
  EXPECT_FALSE(program.send("late"));
}

TEST(ProgramConversation, NoAnswerByTheTimeoutOrTheProgramsEndKillsItsWholeGroup) {
  TempFolder temp;
  const fs::path pidFile = temp.path() / "pid";
  struct Case {
    const char* name;
    bool ending;
    ProgramExit::How how;
  };
  for (const Case& one : {Case{"timeout", false, ProgramExit::How::TimedOut},
                          Case{"the setup program ends", true, ProgramExit::How::Stopped}}) {
    SCOPED_TRACE(one.name);
    ScriptedEventPump events;
    if (one.ending) events.end();
    fs::remove(pidFile);
    // The child's number is written whole (a rename) and waited for before the conversation can
    // end: ended at once, the program could be stopped before it had written it.
    ProgramConversation program(
        {{"sh", "-c", "sleep 30 & echo $! > \"$0.new\" && mv \"$0.new\" \"$0\"; read -r line; wait",
          pidFile.string()},
         {},
         {}});
    for (int i = 0; i < 500 && !fs::exists(pidFile); ++i) ::usleep(10000);
    ASSERT_TRUE(fs::exists(pidFile));
    program.send("question");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(program.nextLine(std::chrono::milliseconds(600), events), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(program.ended().how, one.how);
    EXPECT_FALSE(program.running());
    const pid_t sleeper = std::stoi(readFile(pidFile));
    for (int i = 0; i < 100 && running(sleeper); ++i) ::usleep(10000);
    EXPECT_FALSE(running(sleeper)) << "the program's child outlived it";
  }
}

TEST(ProgramConversation, AProgramThatEndsWithoutAnsweringTellsHowItEnded) {
  struct Case {
    const char* name;
    const char* script;
  };
  // A program it started may hold its output open after it ended, as Wine's own processes do.
  const Case cases[] = {{"alone", "read -r line; exit 5"},
                        {"its output held open", "sleep 30 & echo $! >&2; read -r line; exit 5"}};
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    ScriptedEventPump events;
    ProgramConversation program({{"sh", "-c", one.script}, {}, {}});
    program.send("question");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(program.nextLine(std::chrono::seconds(20), events), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(program.ended().how, ProgramExit::How::Exited);
    EXPECT_EQ(program.ended().status, 5);
    EXPECT_FALSE(program.send("more"));
    if (!program.ended().output.empty()) ::kill(std::stoi(program.ended().output), SIGKILL);
  }
  EXPECT_THROW(ProgramConversation({{"/nowhere/program"}, {}, {}}), Failure);
}

// The run's Wine steps through the helper, which the stand-in plays: one helper process for the
// Run value and the registrations, the helper of the controls' machine, each step answered.
class WineHelperSteps : public WineCalls {
 protected:
  fs::path helpers = temp.path() / "helpers";
  fs::path x86 = temp.path() / "x86.ocx";
  fs::path x64 = temp.path() / "x64.ocx";

  void SetUp() override {
    writeFile(helpers / "norvel-wine-helper-x86_64.exe", peImage(0x8664));
    writeFile(helpers / "norvel-wine-helper-i686.exe", peImage(0x14c));
    writeFile(x86, peImage(0x14c));
    writeFile(x64, peImage(0x8664));
  }
  Wine withHelpers(std::chrono::seconds callLimit = std::chrono::seconds(20)) {
    WineLookup lookup = standInWine();
    lookup.limits.call = callLimit;
    lookup.helperFolder = helpers;
    return Wine(lookup, true, prefix(), log);
  }
  static WineStep runValue() {
    return {{"set-run", "NorvelF", "c:\\文件 传输\\NorVelT.exe"}, {"reg", "add", "NorvelF"}};
  }
  static WineStep registration(const fs::path& file) {
    return {{"register", file.string()}, {"regsvr32", "/s", file.string()}, file};
  }
  std::string helper(const char* machine) const {
    return "wine " + (helpers / ("norvel-wine-helper-" + std::string(machine) + ".exe")).string();
  }
};

TEST_F(WineHelperSteps, OneHelperCarriesAllStepsOfTheRun) {
  setenv("WINE_STAND_IN_RULES", "*regsvr32 /s*B.OCX*=3", 1);
  const fs::path b = temp.path() / "B.OCX";
  writeFile(b, peImage(0x8664));
  Wine wine = withHelpers();
  wine.expectWindowsFiles({x64, b});
  EXPECT_TRUE(wine.usesHelper(runValue()));
  EXPECT_TRUE(wine.step(runValue(), events).succeeded());
  EXPECT_TRUE(wine.step(registration(x64), events).succeeded());
  const ProgramExit failed = wine.step(registration(b), events);
  EXPECT_EQ(failed.describe(), "exit status 3");
  EXPECT_TRUE(wine.step({{"remove-run", "NorvelF"}, {"reg", "delete"}}, events).succeeded());
  wine.finish(events);
  EXPECT_EQ(
      callLines(),
      (std::vector<std::string>{
          "wineserver -p30", helper("x86_64"),
          "wine reg add HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run /v NorvelF /t "
          "REG_SZ /d c:\\文件 传输\\NorVelT.exe /f /reg:32",
          "wine regsvr32 /s " + x64.string(), "wine regsvr32 /s " + b.string(),
          "wine reg delete HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run /v NorvelF "
          "/f /reg:32",
          "wineserver -k"}));
  EXPECT_NE(logText(log).find("helper answer: register\t3\t0x00000000"), std::string::npos);
  EXPECT_EQ(processesInPrefix(prefix()), std::vector<std::string>{});
}

TEST_F(WineHelperSteps, TheControlsMachinePicksTheHelper) {
  struct Case {
    const char* name;
    std::vector<fs::path> expected;
    std::vector<fs::path> loaded;
    std::vector<std::string> helpers;
  };
  const fs::path placeholder = temp.path() / "placeholder.ocx";
  writeFile(placeholder, "placeholder");
  const Case cases[] = {
      {"32-bit controls: the Run value by the i686 helper too",
       {x86},
       {x86, placeholder},
       {helper("i686")}},
      {"64-bit controls", {x64}, {x64, placeholder}, {helper("x86_64")}},
      {"a 64-bit control after a Run value for 32-bit ones: the helper is changed",
       {x86},
       {x64},
       {helper("i686"), helper("x86_64")}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    fs::remove(prefix() / "wine-stand-in.log");
    Wine wine = withHelpers();
    wine.expectWindowsFiles(one.expected);
    wine.step(runValue(), events);
    for (const fs::path& file : one.loaded) wine.step(registration(file), events);
    wine.finish(events);
    std::vector<std::string> started;
    for (const std::string& line : callLines())
      if (line.find("norvel-wine-helper") != std::string::npos) started.push_back(line);
    EXPECT_EQ(started, one.helpers);
  }
}

// Without the helper of a step's machine, or with a request the helper's lines cannot carry, the
// step is a Wine call of its own, as it always was.
TEST_F(WineHelperSteps, WithoutAHelperEachStepIsAWineCallOfItsOwn) {
  fs::remove(helpers / "norvel-wine-helper-i686.exe");
  Wine wine = withHelpers();
  EXPECT_FALSE(wine.usesHelper(registration(x86)));
  EXPECT_TRUE(wine.step(registration(x86), events).succeeded());
  const WineStep withTab{{"set-run", "N", "a\tb"}, {"reg", "add", "tab"}};
  EXPECT_FALSE(wine.usesHelper(withTab));
  EXPECT_TRUE(wine.step(withTab, events).succeeded());
  wine.finish(events);
  EXPECT_EQ(callLines(),
            (std::vector<std::string>{"wineserver -p30", "wine regsvr32 /s " + x86.string(),
                                      "wine reg add tab", "wineserver -k"}));
}

TEST_F(WineHelperSteps, AStuckStepEndsTheHelperAndItsServerAndIsNamed) {
  setenv("WINE_STAND_IN_RULES", "*B.OCX*=hang", 1);
  const fs::path b = temp.path() / "B.OCX";
  writeFile(b, peImage(0x8664));
  Wine wine = withHelpers(std::chrono::seconds(1));
  wine.step(runValue(), events);  // boots the prefix
  EXPECT_TRUE(wine.step(registration(x64), events).succeeded());
  const auto started = std::chrono::steady_clock::now();
  try {
    wine.step(registration(b), events, "regsvr32 /s c:\\p\\B.OCX");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Wine 没有在 1 秒内完成 regsvr32 /s c:\\p\\B.OCX");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(processesInPrefix(prefix()), std::vector<std::string>{});
  try {
    wine.step(registration(x64), events);
    FAIL() << "a step after the stuck one was started";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("未执行"), std::string::npos) << failure.what();
  }
  wine.finish(events);
  const std::vector<std::string> lines = callLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "wineserver -k");
  EXPECT_EQ(countOf(calls(), "regsvr32"), 2u);
}

TEST_F(WineHelperSteps, AHelperThatEndsWithoutAnsweringFailsItsStepAndTheNextStepStartsAnother) {
  setenv("WINE_STAND_IN_RULES", "*B.OCX*=crash", 1);
  const fs::path b = temp.path() / "B.OCX";
  writeFile(b, peImage(0x8664));
  Wine wine = withHelpers();
  EXPECT_EQ(wine.step(registration(b), events).describe(), "exit status 5");
  EXPECT_TRUE(wine.step(registration(x64), events).succeeded());
  wine.finish(events);
  EXPECT_EQ(countOf(calls(), helper("x86_64")), 2u);
}

TEST_F(WineHelperSteps, TheEndOfTheProgramStopsTheStep) {
  setenv("WINE_STAND_IN_RULES", "*x64.ocx*=hang", 1);
  Wine wine = withHelpers();
  ScriptedEventPump ending;
  ending.end();
  try {
    wine.step(registration(x64), ending, "regsvr32 /s c:\\x64.ocx");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "程序正在结束，Wine 的调用已中止：regsvr32 /s c:\\x64.ocx");
  }
  EXPECT_EQ(processesInPrefix(prefix()), std::vector<std::string>{});
}

}  // namespace
