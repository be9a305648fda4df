/*
 * Turns a command's report into one line of JSON, and writes the help that lists those members,
 * both from one table. Each entry holds a name, which reports carry it, a help description and a
 * writer function. reportJson walks the table in order, skips members the report does not carry,
 * writes each key and lets the writer add its value. jsonMembersHelp walks the same table, so the
 * help names the members in the order they are written, including those a given command skips.
 */
#include "cli/command_report.h"

#include <iterator>

#include "cli/json_writer.h"
#include "cli/options.h"

namespace norvel {
namespace {

using Report = CommandReport;

// Which reports carry a member: every one, uninstall's, or status's.
enum class Carried { Always, Uninstall, Status };

// One member of the --json object: its name, which reports carry it, its description in the help
// (further lines indented to the description's column) and how its value is written. The writer
// and the help both read the table below, so the help names what is written, in that order.
struct JsonMember {
  const char* name;
  Carried carried;
  const char* description;
  // Called right after the member's key is written, so it has to write exactly one JSON value
  // (null, scalar, array or object) to keep the object well formed.
  void (*writeValue)(JsonWriter& json, const Report& report);
};

// Empty text stands for absence: a member left empty in the report comes out as null, so this
// never writes "" as a value.
void textOrNull(JsonWriter& json, const std::string& text) {
  if (text.empty()) {
    json.null();
  } else {
    json.value(text);
  }
}

// Always an array, empty when there are no values, never null.
void texts(JsonWriter& json, const std::vector<std::string>& values) {
  json.beginArray();
  for (const auto& value : values) json.value(value);
  json.endArray();
}

// A fact found in Wine's registry, or null without one.
void wineFact(JsonWriter& json, const InstallationStatus& status, bool fact) {
  // Without Wine's registry the fact could not be looked up, so null is written rather than false,
  // whatever fact holds.
  if (status.wineRegistry) {
    json.value(fact);
  } else {
    json.null();
  }
}

void failedSteps(JsonWriter& json, const Report& report) {
  json.beginArray();
  for (const FailedStep& step : report.failedSteps) {
    // Step joins stage and action with a full-width colon, so stage "A" and action "B" read "A：B";
    // the count of steps not run is widened to a signed 64-bit number for the writer.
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

bool allRegistered(const InstallationStatus& status) {
  // An empty control list counts as not all registered: all starts false, so a status with no
  // controls gives false, not true.
  bool all = !status.controls.empty();
  for (const ControlRegistration& control : status.controls) all = all && control.registered;
  return all;
}

void controls(JsonWriter& json, const Report& report) {
  // Like wineFact, a missing Wine registry gives null rather than an empty array; an empty array
  // therefore means a registry in which no controls were listed.
  if (!report.status->wineRegistry) {
    json.null();
    return;
  }
  json.beginArray();
  for (const ControlRegistration& control : report.status->controls) {
    json.beginObject()
        .key("file")
        .value(control.file)
        .key("registered")
        .value(control.registered)
        .endObject();
  }
  json.endArray();
}

constexpr const char kResultDescription[] =
    "结果（英文），install: \"completed\"、\"completed with failed steps\"、\n"
    "                         \"refused\"、\"declined\"、\"package folder missing\"、\n"
    "                         \"stopped by a failed step\" 等；uninstall: \"removed\"、\"not "
    "removed\"、\n"
    "                         \"nothing installed\"、\"declined\"、\"refused\"、\"backup "
    "failed\"、\n"
    "                         \"removed with failed steps\"；status: "
    "\"complete\"、\"none\"、\"damaged\"";

// The members in the order they are written.
const JsonMember kMembers[] = {
    {"command", Carried::Always, "\"install\"、\"uninstall\" 或 \"status\"",
     [](JsonWriter& json, const Report& report) { json.value(report.command); }},
    {"exit_status", Carried::Always, "退出状态（见下）",
     [](JsonWriter& json, const Report& report) { json.value(report.exitStatus); }},
    {"kind", Carried::Always, "\"client\"、\"server\" 或 null",
     [](JsonWriter& json, const Report& report) {
       // A report with no kind passes empty text, which textOrNull turns into null.
       textOrNull(json, report.kind ? kindWord(*report.kind) : "");
     }},
    {"install_folder", Carried::Always, "安装文件夹（Windows 形式，例如 c:\\NorvelFile）或 null",
     [](JsonWriter& json, const Report& report) { textOrNull(json, report.installFolder); }},
    {"install_folder_native", Carried::Always, "安装文件夹的 Linux 路径或 null",
     [](JsonWriter& json, const Report& report) {
       // An empty path gives empty text and so null, as for prefix, log_file, backup and
       // login_entry_file below.
       textOrNull(json, report.nativeFolder.string());
     }},
    {"prefix", Carried::Always, "驱动器目录或 null",
     [](JsonWriter& json, const Report& report) { textOrNull(json, report.prefix.string()); }},
    {"log_file", Carried::Always, "安装日志（status: 最近的安装日志）或 null",
     [](JsonWriter& json, const Report& report) { textOrNull(json, report.logFile.string()); }},
    {"message", Carried::Always, "程序的最后一条提示，或拒绝的原因；没有时为 null",
     [](JsonWriter& json, const Report& report) { textOrNull(json, report.message); }},
    {"failed_steps", Carried::Always, "失败的步骤: [{step, reason, steps_not_run}]", failedSteps},
    {"wine", Carried::Always,
     "\"ran\"（执行了 Wine 步骤）、\"skipped\"（不需要，或 WINE=none）或\n"
     "                         \"missing\"（未找到 Wine）",
     [](JsonWriter& json, const Report& report) { json.value(report.wine); }},
    {"staging_leftovers", Carried::Always, "找到的暂存文件夹残留",
     [](JsonWriter& json, const Report& report) { texts(json, report.stagingLeftovers); }},
    {"backup", Carried::Always, "uninstall --files 的备份文件或 null",
     [](JsonWriter& json, const Report& report) {
       textOrNull(json, report.backupArchive.string());
     }},
    {"login_entry", Carried::Status, "是否有登录启动项",
     [](JsonWriter& json, const Report& report) {
       // A login entry counts as present when its path is not empty.
       json.value(!report.status->loginEntry.empty());
     }},
    {"run_value_store", Carried::Status, "程序的注册表记录中是否有自启动值",
     [](JsonWriter& json, const Report& report) {
       json.value(report.status->runValue.has_value());
     }},
    {"run_value_wine", Carried::Status, "Wine 注册表中是否有自启动值（没有 Wine 注册表时为 null）",
     [](JsonWriter& json, const Report& report) {
       wineFact(json, *report.status, report.status->wineRunValue.has_value());
     }},
    {"registrations", Carried::Status,
     "六个控件是否都已在 Wine 中注册（没有 Wine 注册表时为 null）",
     [](JsonWriter& json, const Report& report) {
       wineFact(json, *report.status, allRegistered(*report.status));
     }},
    {"incomplete", Carried::Status, "是否有未完成的安装（中断标记或暂存文件夹残留）",
     [](JsonWriter& json, const Report& report) {
       // True when the interruption mark is set or any staging leftover was found.
       json.value(report.status->incompleteMark || !report.status->stagingLeftovers.empty());
     }},
    {"result", Carried::Always, kResultDescription,
     [](JsonWriter& json, const Report& report) { json.value(report.result); }},
    {"errors", Carried::Always, "输出的错误信息",
     [](JsonWriter& json, const Report& report) { texts(json, report.errors); }},
    {"files_removed", Carried::Uninstall, "是否删除了安装文件夹",
     [](JsonWriter& json, const Report& report) { json.value(report.filesRemoved); }},
    {"install_path_file", Carried::Status, "是否有安装路径文件 setupath.txt",
     [](JsonWriter& json, const Report& report) { json.value(report.status->installPathFile); }},
    {"run_value_name", Carried::Status, "自启动值的名称",
     [](JsonWriter& json, const Report& report) { json.value(report.status->runValueName); }},
    {"run_value", Carried::Status, "程序的注册表记录中的自启动值或 null",
     [](JsonWriter& json, const Report& report) {
       // Written directly instead of through textOrNull, so a run value that is present but empty
       // still comes out as "" rather than null.
       if (report.status->runValue) {
         json.value(*report.status->runValue);
       } else {
         json.null();
       }
     }},
    {"login_entry_file", Carried::Status, "登录启动项文件或 null",
     [](JsonWriter& json, const Report& report) {
       textOrNull(json, report.status->loginEntry.string());
     }},
    {"controls", Carried::Status, "[{file, registered}]，没有 Wine 注册表时为 null", controls},
};

bool carries(const Report& report, Carried carried) {
  // Status members depend on the report holding a status, not on the command name; uninstall
  // members only on the command being exactly "uninstall".
  switch (carried) {
    case Carried::Uninstall:
      return report.command == "uninstall";
    case Carried::Status:
      return report.status.has_value();
    default:
      return true;
  }
}

// The note is put before the description so the help tells which reports carry a member; members
// that every report carries get none.
const char* carrierNote(Carried carried) {
  switch (carried) {
    case Carried::Uninstall:
      return "（仅 uninstall）";
    case Carried::Status:
      return "（仅 status）";
    default:
      return "";
  }
}

}  // namespace

std::string reportJson(const CommandReport& report) {
  JsonWriter json;
  json.beginObject();
  // Example: an uninstall report without a status writes command through backup, then result,
  // errors and files_removed, and skips every status member.
  for (const JsonMember& member : kMembers) {
    if (!carries(report, member.carried)) continue;
    json.key(member.name);
    member.writeValue(json, report);
  }
  json.endObject();
  // The line ends with a newline after the closing brace.
  return json.text() + "\n";
}

std::string jsonMembersHelp() {
  std::string text;
  for (const JsonMember& member : kMembers) {
    // One help entry per table member, built from its name and its carrier note followed by its
    // description.
    text += helpLine(member.name, std::string(carrierNote(member.carried)) + member.description);
  }
  return text;
}

}  // namespace norvel
