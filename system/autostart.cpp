#include "system/autostart.h"

#include "platform/text_encoding.h"
#include "system/component_registration.h"
#include "system/login_entry.h"
#include "system/registry_store.h"
#include "system/wine_registry.h"

namespace norvel {
namespace {

constexpr char kStage[] = "自启动";
constexpr char kMainProgram[] = "\\NorVelT.exe";
// The Wine an entry names when there is none yet: the one installed later, from PATH.
constexpr char kWineName[] = "wine";

void setAutostartValue(RunContext& run, const std::string& valueName) {
  // Taken from the box again rather than from InstallPath: a trailing backslash the user typed
  // stays in the value, as the installed software has always found it.
  const std::string target = run.settings.trimmed(SettingBox::InstallFolder) + kMainProgram;
  RegistryStore store(RegistryStore::defaultFile(run.services.prefix));
  const bool stored = run.steps.run(kStage, "写入 " + valueName, [&] {
    store.createKey(kRunKeyPath);
    store.setValue(kRunKeyPath, valueName, target, utf8ToGbk(target).size());
    run.services.log.info("autostart value " + valueName + " set to " + target + " in " +
                          store.file().string());
  });
  // The login entry only carries out what the value says; without the value it would be a stray.
  if (!stored) return;
  // The installed programs read the value where Windows programs look for it: in Wine's registry.
  Wine& wine = run.services.wine;
  if (wine.used()) {
    // Before the first Wine call: a Run value for controls that cannot run would be half an
    // installation.
    const std::string action = "写入 Wine 注册表 " + valueName;
    if (wine.present() && !wineCanLoadControls(run, kStage)) {
      run.steps.recordNotRun(kStage, action);
    } else {
      run.steps.run(kStage, action,
                    [&] { setWineRunValue(wine, run.services.events, valueName, target); });
    }
  }
  run.steps.run(kStage, "写入登录启动项 " + valueName, [&] {
    const std::filesystem::path program = run.services.files.nativePath(target);
    const auto command =
        loginCommand(wine.programEnvironment(),
                     wine.present() ? wine.program().program.string() : kWineName, program);
    writeLoginEntry(run.services.autostartDir, valueName, run.services.prefix, command,
                    program.parent_path());
    run.services.log.info(
        "login entry written: " +
        loginEntryFile(run.services.autostartDir, valueName, run.services.prefix).string());
  });
}

}  // namespace

StageOutcome registerAutostart(RunContext& run) {
  if (run.isClient() && run.settings.isChecked(CheckBox::ClientStartAtLogin))
    setAutostartValue(run, kClientAutostartValue);
  if (run.isServer() && run.settings.isChecked(CheckBox::ServerStartAtLogin))
    setAutostartValue(run, kServerAutostartValue);
  return StageOutcome::goOn();
}

}  // namespace norvel
