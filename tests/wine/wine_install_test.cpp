// A client installation under the real Wine, as a user would do it: the package's programs and
// controls are stand-ins built with mingw-w64, the prefix a clone of the template prefix that the
// wine_template_boot test built for this run. Each case checks Wine's registry (the Run value in
// the 32-bit view, the controls' classes), the login entry started as a desktop would start it,
// and the uninstall; the clone's wineserver is stopped at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/event_pump.h"
#include "platform/install_log.h"
#include "platform/program_run.h"
#include "platform/text_encoding.h"
#include "recording_services.h"
#include "system/login_entry.h"
#include "temp_folder.h"
#include "wine/wine.h"

namespace fs = std::filesystem;
using namespace norvel;
using norvel::test::readFile;
using norvel::test::TempFolder;
using norvel::test::writeFile;

namespace {

constexpr char kRunKey[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::chrono::minutes kSetupTimeout{5};

struct Case {
  const char* name;
  const char* folder;        // the install folder as typed
  const char* nativeFolder;  // where it lands below drive_c
  const char* placeholder;   // a control that is a text placeholder instead of a program
  int exitStatus;
  const char* stuck = nullptr;  // a control whose registration never returns
  bool controls32Bit = false;   // the controls built for i686, as the real packages' are
};

const Case kCases[] = {
    {"AsciiFolder", "c:\\NorvelFile", "NorvelFile", nullptr, 0},
    {"ChineseFolderWithSpace", "c:\\文件 传输", "文件 传输", nullptr, 0},
    {"CaseVariantFolder", "c:\\program files\\Norvel", "Program Files/Norvel", nullptr, 0},
    {"PlaceholderControl", "c:\\NorvelFile", "NorvelFile", "MCI32.OCX", 3},
    {"StuckControl", "c:\\NorvelFile", "NorvelFile", nullptr, 3, "MCI32.OCX"},
    {"ThirtyTwoBitControls", "c:\\NorvelFile", "NorvelFile", nullptr, 3, nullptr, true},
};

// The time limit of a Wine call in the stuck case, and what the run may take beyond it: the
// other calls of the run, the end of its wineserver. The limit is the program's own default: a
// shorter one bounds every call of the run, and the first call of a Wine session, which starts
// Wine's desktop and services, takes 3 to 4 s on a machine at load 6 and more on a busier one.
const int kStuckLimitSeconds = static_cast<int>(WineTimeLimits{}.call.count());
const std::chrono::seconds kStuckRunAtMost{kStuckLimitSeconds + 40};

void PrintTo(const Case& one, std::ostream* out) {
  *out << one.name;
}

struct ControlClass {
  std::string file;
  std::string classId;
};

std::vector<ControlClass> controlClasses() {
  std::vector<ControlClass> classes;
  std::istringstream lines(readFile(NORVEL_CONTROL_CLASSES_PATH));
  ControlClass entry;
  while (lines >> entry.file >> entry.classId) classes.push_back(entry);
  return classes;
}

std::string windowsForm(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// The arguments of a desktop entry's Exec value: string escapes first, then the Exec quoting.
std::vector<std::string> execArguments(const std::string& value) {
  std::string line;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      line += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      line += value[i];
    }
  }
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false, any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\\' && i + 1 < line.size()) {
      current += line[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) arguments.push_back(current);
      current.clear();
      any = false;
    } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
      current += line[++i];
      any = true;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) arguments.push_back(current);
  return arguments;
}

std::string entryValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

class WineInstall : public ::testing::TestWithParam<Case> {
 protected:
  TempFolder temp;
  ScriptedEventPump events;
  fs::path prefix = temp.path() / "prefix";
  fs::path package = temp.path() / "package";
  fs::path configHome = temp.path() / "config";
  fs::path log = temp.path() / "setup.log";

  void SetUp() override {
    if (GetParam().controls32Bit && std::string(NORVEL_STAND_INS_I686_PATH).empty())
      GTEST_SKIP() << "i686-w64-mingw32-gcc is missing: no 32-bit stand-ins";
    cloneTemplate();
    makePackage(GetParam().placeholder, GetParam().stuck);
    if (GetParam().controls32Bit) {
      for (const auto& entry : fs::directory_iterator(NORVEL_STAND_INS_I686_PATH))
        fs::copy_file(entry.path(), package / "客户机" / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    }
  }

  void TearDown() override {
    ProgramExit stopped =
        run({NORVEL_WINESERVER_PATH, "-k"}, {{"WINEPREFIX=" + prefix.string()}, {}});
    (void)stopped;
  }

  ProgramExit run(std::vector<std::string> arguments, EnvironmentChanges environment,
                  fs::path folder = {}) {
    return runAndWait({std::move(arguments), std::move(environment),
                       folder.empty() ? temp.path() : folder, kSetupTimeout},
                      events);
  }

  // Files are linked, not copied: Wine replaces its registry files whole rather than writing into
  // them, and those are copied anyway, so no case changes what another case clones.
  void cloneTemplate() {
    const fs::path tmpl = NORVEL_TEMPLATE_PREFIX_PATH;
    ASSERT_TRUE(fs::exists(tmpl / "system.reg")) << "the template prefix was not booted";
    ASSERT_TRUE(run({"cp", "-al", tmpl.string(), prefix.string()}, {}).succeeded());
    for (const char* file : {"system.reg", "user.reg", "userdef.reg"}) {
      fs::remove(prefix / file);
      fs::copy_file(tmpl / file, prefix / file);
    }
  }

  void makePackage(const char* placeholder, const char* stuck) {
    const fs::path client = package / "客户机";
    fs::create_directories(client / "date");
    for (const auto& entry : fs::directory_iterator(NORVEL_STAND_INS_PATH))
      if (entry.path().extension() != ".stuck")
        fs::copy_file(entry.path(), client / entry.path().filename());
    if (stuck != nullptr) {
      fs::remove(client / stuck);
      fs::copy_file(fs::path(NORVEL_STAND_INS_PATH) / "SLEEPING.stuck", client / stuck);
    }
    if (placeholder != nullptr) {
      fs::remove(client / placeholder);
      writeFile(client / placeholder, "control file (placeholder)\n");
    }
    const fs::path sql = norvel::test::sourceFolder() / "demo/sql/unitlib.sql";
    ASSERT_TRUE(
        run({"sqlite3", (client / "date/unitlib.mdb").string(), ".read " + sql.string()}, {})
            .succeeded());
  }

  // The setup program with a clean desktop session: its own config folders, no display.
  ProgramExit setup(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), norvel::test::setupExecutable().string());
    return run(arguments, {{"WINE=" NORVEL_WINE_PATH, "WINEPREFIX=" + prefix.string(),
                            "NORVEL_WINE_TIMEOUT=", "XDG_CONFIG_HOME=" + configHome.string(),
                            "XDG_CONFIG_DIRS=" + (temp.path() / "xdg").string(),
                            "XDG_STATE_HOME=" + (temp.path() / "state").string(),
                            "XDG_RUNTIME_DIR=" + runtime().string(), "LANG=C.UTF-8"},
                           {"DISPLAY", "WAYLAND_DISPLAY", "NORVEL_PREFIX", "WINEDEBUG"}});
  }

  // A Wine call of the test's own; reg prints in the ANSI code page, 936.
  ProgramExit wine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), NORVEL_WINE_PATH);
    ProgramExit exit =
        run(arguments, {{"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all", "LANG=zh_CN.UTF-8",
                         "WINEDLLOVERRIDES=winemenubuilder.exe=d;mscoree,mshtml="},
                        {"DISPLAY", "WAYLAND_DISPLAY"}});
    if (!isValidUtf8(exit.output)) exit.output = gbkToUtf8(exit.output);
    return exit;
  }

  // The REG_SZ data of a value as reg query shows it, or nothing when reg finds no such value.
  std::optional<std::string> registryValue(const std::string& key, const std::string& name,
                                           bool view32) {
    std::vector<std::string> arguments{"reg", "query", key};
    if (name.empty()) {
      arguments.push_back("/ve");
    } else {
      arguments.insert(arguments.end(), {"/v", name});
    }
    if (view32) arguments.push_back("/reg:32");
    // reg answers a key or value it does not find with its own "reg: …" line. Ending with a
    // failure and saying nothing means Wine did not run it at all (seen once under heavy load,
    // just after the run's wineserver ended): such a query is asked again, not taken for an
    // answer.
    ProgramExit exit = wine(arguments);
    for (int again = 0;
         again < 2 && !exit.succeeded() && exit.output.find("reg:") == std::string::npos; ++again)
      exit = wine(arguments);
    if (!exit.succeeded()) {
      if (exit.output.find("reg:") == std::string::npos)
        ADD_FAILURE() << "reg query " << key << " did not run: " << exit.describe();
      lastQuery = exit.describe() + ": " + exit.output;
      return std::nullopt;
    }
    const std::string marker = "REG_SZ    ";
    std::istringstream lines(exit.output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t at = line.find(marker);
      if (at != std::string::npos && line.find(name.empty() ? "(" : name) < at)
        return line.substr(at + marker.size());
    }
    return "";
  }

  // The setup log's Wine calls, warnings and errors: short enough to be seen whole when a
  // case fails, where the whole log would be cut off.
  std::string logExcerpt() const {
    std::istringstream lines(readFile(log));
    std::string kept;
    bool keeping = false;
    for (std::string line; std::getline(lines, line);) {
      // A line that does not start with the date continues the entry before it.
      if (line.rfind("20", 0) == 0)
        keeping = line.find(" command") != std::string::npos ||
                  line.find(" WARN ") != std::string::npos ||
                  line.find(" ERROR ") != std::string::npos;
      if (keeping) kept += line + "\n";
    }
    return kept;
  }
  // 32-bit controls on a machine that cannot run them under Wine: said before the first Wine
  // call, naming the controls; Wine never started, so nothing is half registered.
  void expectExplainedBeforeAnyWineCall(const std::string& output) {
    for (const ControlClass& control : controlClasses())
      EXPECT_NE(output.find(control.file), std::string::npos) << output;
    EXPECT_NE(output.find("检查 Wine"), std::string::npos) << output;
    const std::string setupLog = readFile(log);
    EXPECT_EQ(setupLog.find("command: " NORVEL_WINE_PATH), std::string::npos) << logExcerpt();
    EXPECT_EQ(setupLog.find("helper step"), std::string::npos) << logExcerpt();
    EXPECT_EQ(registryValue(kRunKey, "NorvelF", true), std::nullopt);
    for (const ControlClass& control : controlClasses())
      EXPECT_EQ(registryValue("HKCR\\CLSID\\" + control.classId + "\\InprocServer32", "", false),
                std::nullopt);
  }
  // Whether this machine's kernel, Wine and prefix run the 32-bit stand-ins.
  bool thirtyTwoBitRuns() {
    InstallLog quiet;
    Wine wine(findWine(NORVEL_WINE_PATH, "", nullptr), true, prefix, quiet);
    return wine.cannotRun({fs::path(NORVEL_STAND_INS_I686_PATH) / "MCI32.OCX"}).empty();
  }
  static size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
  std::string lastQuery;  // how the last query that found nothing ended
  // The session's own runtime folder, which holds the single-instance lock: no case waits for
  // another's, whichever way the cases are run.
  fs::path runtime() const {
    const fs::path folder = temp.path() / "runtime";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    return folder;
  }
};

TEST_P(WineInstall, ClientInstallationRunsUnderWine) {
  const Case& one = GetParam();
  const fs::path installed = prefix / "drive_c" / one.nativeFolder;
  const std::string installedWindows = "C:\\" + windowsForm(one.nativeFolder);

  const auto begun = std::chrono::steady_clock::now();
  ProgramExit install = setup({"install", "--kind", "client", "--dir", one.folder, "--yes",
                               "--package", package.string(), "--server-ip", "192.168.1.10",
                               "--server-port", "30050", "--log", log.string()});
  const auto took = std::chrono::steady_clock::now() - begun;
  ASSERT_EQ(install.how, ProgramExit::How::Exited) << install.describe();
  // 32-bit controls install where this machine runs them, by the i686 helper.
  const bool runs32Bit = one.controls32Bit && thirtyTwoBitRuns();
  EXPECT_EQ(install.status, runs32Bit ? 0 : one.exitStatus) << install.output << "\n"
                                                            << logExcerpt();
  // No Wine process of the run outlives it.
  EXPECT_EQ(processesInPrefix(prefix), std::vector<std::string>{}) << logExcerpt();
  EXPECT_TRUE(fs::exists(installed / "NorVelT.exe"));
  EXPECT_FALSE(fs::exists(prefix / "drive_c/program files"));
  if (one.stuck != nullptr) {
    EXPECT_LT(took, kStuckRunAtMost);
    EXPECT_NE(install.output.find("Wine 没有在 " + std::to_string(kStuckLimitSeconds) +
                                  " 秒内完成 regsvr32 /s " + one.folder + "\\" + one.stuck),
              std::string::npos)
        << install.output;
  }

  if (one.controls32Bit && !runs32Bit) {
    expectExplainedBeforeAnyWineCall(install.output);
    return;
  }
  // One Wine process for the Run value and the registrations: the helper, started once.
  const std::string setupLog = readFile(log);
  const std::string helper =
      one.controls32Bit ? "norvel-wine-helper-i686.exe\n" : "norvel-wine-helper-x86_64.exe\n";
  EXPECT_EQ(countOf(setupLog, helper), 1u) << logExcerpt();
  EXPECT_EQ(countOf(setupLog, "helper step: register\t"), one.stuck != nullptr ? 4u : 6u);

  EXPECT_EQ(registryValue(kRunKey, "NorvelF", true), std::string(one.folder) + "\\NorVelT.exe");
  bool pastStuck = false;  // the registrations after a stuck one are not started
  for (const ControlClass& control : controlClasses()) {
    SCOPED_TRACE(control.file);
    std::optional<std::string> server =
        registryValue("HKCR\\CLSID\\" + control.classId + "\\InprocServer32", "", false);
    pastStuck = pastStuck || (one.stuck != nullptr && control.file == one.stuck);
    if (pastStuck) {
      EXPECT_FALSE(server);
    } else if (one.placeholder != nullptr && control.file == one.placeholder) {
      EXPECT_FALSE(server);
      EXPECT_NE(install.output.find(control.file), std::string::npos) << install.output;
    } else {
      EXPECT_EQ(server, installedWindows + "\\" + control.file) << lastQuery << logExcerpt();
    }
  }

  const fs::path entryFile = loginEntryFile(configHome / "autostart", "NorvelF", prefix);
  const std::string entry = readFile(entryFile);
  ASSERT_NE(entry, "") << "no login entry in $XDG_CONFIG_HOME/autostart";
  EXPECT_EQ(entryValue(entry, "Path"), installed.string());
  ProgramExit started =
      run(execArguments(entryValue(entry, "Exec")),
          {{}, {"DISPLAY", "WAYLAND_DISPLAY", "LANG", "WINEPREFIX"}}, entryValue(entry, "Path"));
  EXPECT_TRUE(started.succeeded()) << started.describe() << started.output;
  // Written through the ANSI functions: code page 936.
  EXPECT_EQ(gbkToUtf8(readFile(installed / "started.txt")),
            "code page 936\r\n" + installedWindows + "\r\n");

  ProgramExit uninstall = setup({"uninstall", "--yes"});
  EXPECT_EQ(uninstall.status, 0) << uninstall.output;
  EXPECT_EQ(registryValue(kRunKey, "NorvelF", true), std::nullopt);
  EXPECT_FALSE(fs::exists(entryFile));
  if (one.placeholder != nullptr || one.stuck != nullptr) return;

  // The whole installation: the helper unregisters the controls (DllUnregisterServer).
  ProgramExit removal = setup({"uninstall", "--files", "--yes", "--dir", one.folder});
  EXPECT_EQ(removal.status, 0) << removal.output << "\n" << logExcerpt();
  for (const ControlClass& control : controlClasses()) {
    SCOPED_TRACE(control.file);
    EXPECT_EQ(registryValue("HKCR\\CLSID\\" + control.classId + "\\InprocServer32", "", false),
              std::nullopt);
  }
  EXPECT_FALSE(fs::exists(installed));
}

INSTANTIATE_TEST_SUITE_P(Cases, WineInstall, ::testing::ValuesIn(kCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
