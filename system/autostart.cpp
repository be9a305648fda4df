#include "system/autostart.h"

#include "platform/registry_store.h"
#include "platform/text_encoding.h"
#include "system/login_entry.h"

namespace norvel {
namespace {

constexpr char kStage[] = "自启动";
constexpr char kMainProgram[] = "\\NorVelT.exe";

void setAutostartValue(RunContext& run, const std::string& valueName) {
  // Taken from the box again rather than from InstallPath: a trailing backslash the user typed
  // stays in the value, as the installed software has always found it.
  const std::string target = trimSetting(run.form.text(TextBox::Text1)) + kMainProgram;
  RegistryStore store(RegistryStore::defaultFile(run.services.prefix));
  const bool stored = run.steps.run(kStage, "写入 " + valueName, [&] {
    store.createKey(kRunKeyPath);
    store.setValue(kRunKeyPath, valueName, target, utf8ToGbk(target).size());
    run.services.log.info("autostart value " + valueName + " set to " + target + " in " +
                          store.file().string());
  });
  // The login entry only carries out what the value says; without the value it would be a stray.
  if (!stored) return;
  run.steps.run(kStage, "写入登录启动项 " + valueName, [&] {
    const std::filesystem::path program = run.services.files.nativePath(target);
    const auto command =
        loginCommand({"WINEPREFIX=" + run.services.prefix.string()}, "wine", program);
    writeLoginEntry(run.services.autostartDir, valueName, command, program.parent_path());
    run.services.log.info("login entry written: " +
                          loginEntryFile(run.services.autostartDir, valueName).string());
  });
}

}  // namespace

void registerAutostart(RunContext& run) {
  if (run.window.InstallKind == kKindClient && run.form.checkState(CheckBox::Check2) == 1)
    setAutostartValue(run, kClientAutostartValue);
  if (run.window.InstallKind == kKindServer && run.form.checkState(CheckBox::Check1) == 1)
    setAutostartValue(run, kServerAutostartValue);
}

}  // namespace norvel
