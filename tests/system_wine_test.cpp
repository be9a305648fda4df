// The Run value in Wine's own registry, set and removed through reg in the 32-bit view, and the
// check of the controls before the run's first Wine call. Wine is played by the recording
// stand-in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>

#include "pe_image.h"
#include "platform/event_pump.h"
#include "platform/failure.h"
#include "platform/install_log.h"
#include "platform/system_folders.h"
#include "recording_services.h"
#include "stage_fixture.h"
#include "system/autostart.h"
#include "system/component_registration.h"
#include "system/login_entry.h"
#include "system/registry_store.h"
#include "system/wine_registry.h"
#include "temp_folder.h"
#include "wine/wine.h"

namespace fs = std::filesystem;
using namespace norvel;
using norvel::test::readFile;
using norvel::test::TempFolder;

namespace {

class WineRunValue : public ::testing::Test {
 protected:
  TempFolder temp;
  InstallLog log;
  ScriptedEventPump events;
  Wine wine{standInWine(), true, temp.path() / "prefix", log};

  void TearDown() override { unsetenv("WINE_STAND_IN_RULES"); }
  // The reg calls the stand-in saw, without the environment it records after "|" and without
  // the session's wineserver.
  std::vector<std::string> calls() const {
    std::vector<std::string> result;
    std::string text = readFile(temp.path() / "prefix/wine-stand-in.log");
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      std::string line = text.substr(start, end - start);
      if (line.rfind("wineserver ", 0) != 0) result.push_back(line.substr(0, line.find(" | ")));
    }
    return result;
  }
};

TEST_F(WineRunValue, SetGoesIntoThe32BitViewAndAFailureIsRaised) {
  setWineRunValue(wine, events, "NorvelF", "c:\\文件 传输\\NorVelT.exe");
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "wine reg add HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run /v "
                         "NorvelF /t REG_SZ /d c:\\文件 传输\\NorVelT.exe /f /reg:32"}));
  setenv("WINE_STAND_IN_RULES", "*reg add*=5", 1);
  try {
    setWineRunValue(wine, events, "NorvelS", "c:\\x\\NorVelT.exe");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "reg add: exit status 5");
  }
}

TEST_F(WineRunValue, RemovalCountsAValueThatIsNotThereAsRemoved) {
  struct Case {
    const char* name;
    const char* rules;
    std::string failure;  // empty: removed
    size_t calls;
  };
  const Case cases[] = {
      {"deleted", "", "", 1},
      {"not there", "*reg delete*=1\n*reg query*Run*=1", "", 3},
      {"delete refused, value still there", "*reg delete*=5", "reg delete: exit status 5", 2},
      {"Wine does not start at all", "*=1", "reg delete: exit status 1", 3},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    fs::remove(temp.path() / "prefix/wine-stand-in.log");
    setenv("WINE_STAND_IN_RULES", one.rules, 1);
    std::string failure;
    try {
      removeWineRunValue(wine, events, "NorvelF");
    } catch (const Failure& raised) {
      failure = raised.what();
    }
    EXPECT_EQ(failure, one.failure);
    ASSERT_EQ(calls().size(), one.calls);
    EXPECT_EQ(calls()[0],
              "wine reg delete HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run /v NorvelF "
              "/f /reg:32");
  }
}

// 32-bit controls this machine cannot run under Wine (on these machines the kernel runs no 32-bit
// programs; elsewhere the stand-in's Wine has no 32-bit side): said once, naming them, before the
// run's first Wine call, whichever stage makes it. No Wine call is made, so nothing is half
// registered; the program's own record and the login entry are written all the same.
TEST(WineControlsCheck, ThirtyTwoBitControlsThatCannotRunAreSaidOnceBeforeAnyWineCall) {
  struct Case {
    const char* name;
    InstallationKind kind;
    bool startAtLogin;
    const char* stage;  // where the reason is recorded: the stage of the first Wine step
    size_t notRun;
  };
  const Case cases[] = {
      {"client: before the Run value", InstallationKind::Client, true, "自启动", 7},
      {"server without autostart: before the registrations", InstallationKind::Server, false,
       "组件注册", 6},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    test::StageFixture t;
    t.settings.kind = one.kind;
    t.settings.setCheckState(CheckBox::ClientStartAtLogin, CheckState::Checked);
    t.settings.setCheckState(CheckBox::ServerStartAtLogin,
                             one.startAtLogin ? CheckState::Checked : CheckState::Cleared);
    t.settings.setText(SettingBox::InstallFolder, "c:\\NorvelFile");
    t.run.InstallPath = "c:\\NorvelFile";
    for (const std::string control : kControlFiles) {
      const bool x86 = control == "MCI32.OCX" || control == "MSCOMCTL.OCX";
      test::writeFile(t.driveC() / "NorvelFile" / control, test::peImage(x86 ? 0x14c : 0x8664));
    }
    registerAutostart(t.run);
    registerComponents(t.run);
    ASSERT_EQ(t.run.steps.failures().size(), 1u);
    const FailedStep& failure = t.run.steps.failures()[0];
    EXPECT_EQ(failure.stage, one.stage);
    EXPECT_EQ(failure.action, "检查 Wine");
    EXPECT_NE(failure.reason.find("（MCI32.OCX、MSCOMCTL.OCX）。"), std::string::npos)
        << failure.reason;
    EXPECT_EQ(failure.stepsNotRun, one.notRun);
    EXPECT_TRUE(t.commands.started().empty());
    EXPECT_FALSE(fs::exists(t.prefix / "wine-stand-in.log"));
    if (one.startAtLogin) {
      RegistryStore store(RegistryStore::defaultFile(t.prefix));
      const char* name =
          one.kind == InstallationKind::Client ? kClientAutostartValue : kServerAutostartValue;
      EXPECT_TRUE(store.value(kRunKeyPath, name).has_value());
      EXPECT_TRUE(fs::exists(loginEntryFile(t.autostartDir, name, t.prefix)));
    }
  }
}

}  // namespace

namespace {

// Sets environment variables for one scope and puts back what was there.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(AutostartFolders, TheUsersOwnFolderAndTheFoldersAnEarlierVersionUsed) {
  struct Case {
    const char* configHome;  // nullptr: unset
    const char* configDirs;
    fs::path user;
    std::vector<fs::path> earlier;
  };
  const Case cases[] = {
      {nullptr, nullptr, "/home/u/.config/autostart", {"/etc/xdg/autostart"}},
      {"", "", "/home/u/.config/autostart", {"/etc/xdg/autostart"}},
      {"/cfg", "/opt/xdg:/etc/xdg", "/cfg/autostart", {"/opt/xdg/autostart", "/etc/xdg/autostart"}},
      {"relative", "relative:/only", "/home/u/.config/autostart", {"/only/autostart"}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.configHome ? one.configHome : "(unset)");
    ScopedEnvironment environment;
    environment.set("HOME", "/home/u");
    environment.set("XDG_CONFIG_HOME", one.configHome);
    environment.set("XDG_CONFIG_DIRS", one.configDirs);
    EXPECT_EQ(userAutostartDir(), one.user);
    EXPECT_EQ(earlierAutostartDirs(), one.earlier);
  }
}

}  // namespace
