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
        .key("stage")
        .value(step.stage)
        .key("action")
        .value(step.action)
        .key("reason")
        .value(step.reason)
        .key("steps_not_run")
        .value(static_cast<std::int64_t>(step.stepsNotRun))
        .endObject();
  }
  json.endArray();
}

void writeOptional(JsonWriter& json, const char* name, const std::optional<std::string>& text) {
  json.key(name);
  if (text) {
    json.value(*text);
  } else {
    json.null();
  }
}

void writeStatus(JsonWriter& json, const InstallationStatus& status) {
  json.key("install_path_file").value(status.installPathFile);
  json.key("incomplete_mark").value(status.incompleteMark);
  json.key("run_value_name").value(status.runValueName);
  writeOptional(json, "run_value", status.runValue);
  json.textOrNull("login_entry", status.loginEntry.string());
  json.key("wine_registry").value(status.wineRegistry);
  writeOptional(json, "wine_run_value", status.wineRunValue);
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
  json.key("result").value(report.result);
  json.textOrNull("kind", report.kind ? kindWord(*report.kind) : "");
  json.textOrNull("install_folder", report.installFolder);
  json.textOrNull("install_folder_native", report.nativeFolder.string());
  json.textOrNull("log_file", report.logFile.string());
  writeFailedSteps(json, report.failedSteps);
  writeTexts(json, "errors", report.errors);
  json.key("wine_steps_ran").value(report.wineStepsRan);
  writeTexts(json, "staging_leftovers", report.stagingLeftovers);
  if (report.command == "uninstall") {
    json.key("files_removed").value(report.filesRemoved);
    json.textOrNull("backup_archive", report.backupArchive.string());
  }
  if (report.status) writeStatus(json, *report.status);
  json.endObject();
  return json.text() + "\n";
}

}  // namespace norvel
