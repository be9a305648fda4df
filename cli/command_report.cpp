#include "cli/command_report.h"

#include "cli/json_writer.h"
#include "cli/options.h"

namespace norvel {
namespace {

void writeTexts(JsonWriter& json, const char* name, const std::vector<std::string>& texts) {
  json.key(name).beginArray();
  for (const auto& text : texts) json.value(text);
  json.endArray();
}

void writeFailedSteps(JsonWriter& json, const std::vector<FailedStep>& steps) {
  json.key("failed_steps").beginArray();
  for (const FailedStep& step : steps) {
    json.beginObject()
        .key("step")
        .value(step.stage + "：" + step.action)
        .key("reason")
        .value(step.reason)
        .key("steps_not_run")
        .value(static_cast<std::int64_t>(step.stepsNotRun))
        .endObject();
  }
  json.endArray();
}

// The agreed members of status, then the details behind them.
void writeStatus(JsonWriter& json, const InstallationStatus& status) {
  json.key("login_entry").value(!status.loginEntry.empty());
  json.key("run_value_store").value(status.runValue.has_value());
  json.key("run_value_wine");
  if (status.wineRegistry) {
    json.value(status.wineRunValue.has_value());
  } else {
    json.null();
  }
  json.key("registrations");
  if (status.wineRegistry) {
    bool all = !status.controls.empty();
    for (const ControlRegistration& control : status.controls) all = all && control.registered;
    json.value(all);
  } else {
    json.null();
  }
  json.key("incomplete").value(status.incompleteMark || !status.stagingLeftovers.empty());
}

void writeStatusDetails(JsonWriter& json, const InstallationStatus& status) {
  json.key("install_path_file").value(status.installPathFile);
  json.key("run_value_name").value(status.runValueName);
  json.key("run_value");
  if (status.runValue) {
    json.value(*status.runValue);
  } else {
    json.null();
  }
  json.textOrNull("login_entry_file", status.loginEntry.string());
  json.key("controls");
  if (!status.wineRegistry) {
    json.null();
    return;
  }
  json.beginArray();
  for (const ControlRegistration& control : status.controls) {
    json.beginObject()
        .key("file")
        .value(control.file)
        .key("registered")
        .value(control.registered)
        .endObject();
  }
  json.endArray();
}

}  // namespace

std::string reportJson(const CommandReport& report) {
  JsonWriter json;
  json.beginObject();
  json.key("command").value(report.command);
  json.key("exit_status").value(report.exitStatus);
  json.textOrNull("kind", report.kind ? kindWord(*report.kind) : "");
  json.textOrNull("install_folder", report.installFolder);
  json.textOrNull("install_folder_native", report.nativeFolder.string());
  json.textOrNull("prefix", report.prefix.string());
  json.textOrNull("log_file", report.logFile.string());
  json.textOrNull("message", report.message);
  writeFailedSteps(json, report.failedSteps);
  json.key("wine").value(report.wine);
  writeTexts(json, "staging_leftovers", report.stagingLeftovers);
  json.textOrNull("backup", report.backupArchive.string());
  if (report.status) writeStatus(json, *report.status);
  json.key("result").value(report.result);
  writeTexts(json, "errors", report.errors);
  if (report.command == "uninstall") json.key("files_removed").value(report.filesRemoved);
  if (report.status) writeStatusDetails(json, *report.status);
  json.endObject();
  return json.text() + "\n";
}

}  // namespace norvel
