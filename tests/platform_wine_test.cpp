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

#include "platform/drive_map.h"
#include "platform/event_pump.h"
#include "platform/failure.h"
#include "platform/install_log.h"
#include "platform/program_run.h"
#include "platform/wine.h"
#include "recording_services.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace norvel;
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

// A minimal PE image header for the machine: the DOS stub's "MZ", the offset of the PE header at
// 0x3c, then "PE\0\0" and the machine field.
std::string peImage(uint16_t machine) {
  std::string bytes(0x80, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3c] = 0x40;
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  bytes[0x44] = static_cast<char>(machine & 0xff);
  bytes[0x45] = static_cast<char>(machine >> 8);
  return bytes;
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

TEST(FindWine, ServerAndThirtyTwoBitSideBelongToTheProgramsInstallation) {
  TempFolder temp;
  makeExecutable(temp.path() / "wine64only/bin/wine");
  makeExecutable(temp.path() / "wine64only/bin/wineserver");
  fs::create_directories(temp.path() / "wine64only/lib/x86_64-linux-gnu/wine/i386-windows");
  makeExecutable(temp.path() / "both/bin/wine");
  fs::create_directories(temp.path() / "both/lib/i386-linux-gnu/wine/i386-unix");
  makeExecutable(temp.path() / "server");
  // A link to the program, as an alternatives link or a user's own folder on PATH has it.
  fs::create_directories(temp.path() / "mine");
  fs::create_symlink(temp.path() / "both/bin/wine", temp.path() / "mine/wine");

  WineLookup only64 = findWine((temp.path() / "wine64only/bin/wine").c_str(), "", nullptr);
  ASSERT_TRUE(only64.wine);
  EXPECT_FALSE(only64.wine->runs32Bit);
  EXPECT_EQ(only64.wine->server, temp.path() / "wine64only/bin/wineserver");

  WineLookup linked = findWine(nullptr, (temp.path() / "mine").c_str(), nullptr);
  ASSERT_TRUE(linked.wine);
  EXPECT_TRUE(linked.wine->runs32Bit);
  EXPECT_EQ(linked.wine->server, fs::path());
  EXPECT_EQ(findWine(nullptr, (temp.path() / "mine").c_str(), (temp.path() / "server").c_str())
                .wine->server,
            temp.path() / "server");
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

class WineCalls : public ::testing::Test {
 protected:
  TempFolder temp;
  InstallLog log;
  ScriptedEventPump events;
  fs::path prefix() const { return temp.path() / "prefix"; }
  Wine standIn(bool chineseLocale) { return Wine(standInWine(), chineseLocale, prefix(), log); }
  std::string calls() const { return readFile(prefix() / "wine-stand-in.log"); }
};

TEST_F(WineCalls, EveryCallGetsThePrefixQuietWineAndTheChineseLocaleWithoutADisplay) {
  setenv("DISPLAY", ":99", 1);
  Wine wine = standIn(true);
  ASSERT_TRUE(wine.present());
  EXPECT_TRUE(wine.prefixIsNew());
  ProgramExit exit = wine.run({"regsvr32", "/s", "/x y/A.OCX"}, events);
  unsetenv("DISPLAY");
  EXPECT_TRUE(exit.succeeded());
  EXPECT_FALSE(wine.prefixIsNew());
  EXPECT_EQ(calls(),
            "wine regsvr32 /s /x y/A.OCX | LANG=zh_CN.UTF-8 WINEDEBUG=-all "
            "WINEDLLOVERRIDES=winemenubuilder.exe=d;mscoree,mshtml= DISPLAY=\n");
  EXPECT_NE(logText(log).find("command: " + wineStandIn().string() + " regsvr32 /s /x y/A.OCX\n"),
            std::string::npos);
  EXPECT_NE(logText(log).find("command ended: exit status 0"), std::string::npos);
  EXPECT_EQ(wine.programEnvironment(),
            (std::vector<std::string>{"WINEPREFIX=" + prefix().string(), "LANG=zh_CN.UTF-8"}));

  wine.finish(events);  // the prefix's server is waited for once something ran
  EXPECT_NE(calls().find("wineserver -w |"), std::string::npos);
}

TEST_F(WineCalls, AFailedCallIsLoggedWithItsStatusAndOutput) {
  setenv("WINE_STAND_IN_RULES", "*B.OCX*=3", 1);
  Wine wine = standIn(true);
  ProgramExit exit = wine.run({"regsvr32", "/s", "B.OCX"}, events);
  unsetenv("WINE_STAND_IN_RULES");
  EXPECT_EQ(exit.status, 3);
  EXPECT_NE(logText(log).find("command ended: exit status 3"), std::string::npos);
}

TEST_F(WineCalls, WithoutTheLocaleOrWithoutWineTheLogSaysSoOnce) {
  Wine noLocale = standIn(false);
  noLocale.present();
  noLocale.run({"reg", "query", "x"}, events);
  EXPECT_EQ(noLocale.programEnvironment(),
            (std::vector<std::string>{"WINEPREFIX=" + prefix().string()}));
  EXPECT_EQ(calls().find("LANG=zh_CN"), std::string::npos);
  EXPECT_EQ(countOf(logText(log), "locale zh_CN.UTF-8 is not installed"), 1u);

  Wine none(findWine("/nowhere/wine", "", nullptr), true, prefix(), log);
  EXPECT_FALSE(none.present());
  EXPECT_FALSE(none.present());
  EXPECT_THROW(none.run({"reg"}, events), Failure);
  none.finish(events);
  EXPECT_EQ(countOf(logText(log), "no Wine: WINE names no executable file: /nowhere/wine"), 1u);
}

TEST_F(WineCalls, AThirtyTwoBitProgramNeedsThe32BitSide) {
  writeFile(temp.path() / "x86.ocx", peImage(0x14c));
  writeFile(temp.path() / "x64.ocx", peImage(0x8664));
  writeFile(temp.path() / "placeholder.ocx", "placeholder");
  Wine wine = standIn(true);
  const std::string refusal = wine.cannotRun(temp.path() / "x86.ocx");
  EXPECT_NE(refusal.find("32 位"), std::string::npos);
  EXPECT_NE(refusal.find("dpkg --add-architecture i386"), std::string::npos);
  EXPECT_NE(refusal.find("wine32"), std::string::npos);
  EXPECT_EQ(wine.cannotRun(temp.path() / "x64.ocx"), "");
  EXPECT_EQ(wine.cannotRun(temp.path() / "placeholder.ocx"), "");

  WineLookup with32 = standInWine();
  with32.wine->runs32Bit = true;
  EXPECT_EQ(Wine(with32, true, prefix(), log).cannotRun(temp.path() / "x86.ocx"), "");
}

}  // namespace
