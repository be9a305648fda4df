// The unattended mode's output pieces on their own: the JSON writer, the progress line's text and
// how the line is drawn and cleared, the completion file, the reader of Wine's registry file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/command_report.h"
#include "cli/completion_script.h"
#include "cli/json_writer.h"
#include "cli/options.h"
#include "cli/terminal_progress.h"
#include "json_check.h"
#include "recording_services.h"
#include "system/wine_registry_file.h"
#include "temp_folder.h"

namespace norvel::test {
namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndPassesUtf8Through) {
  struct Case {
    std::string text;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"plain", "\"plain\""},
      {"c:\\NorvelFile", "\"c:\\\\NorvelFile\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"two\nlines\r\tand tab", "\"two\\nlines\\r\\tand tab\""},
      {std::string("nul\0bell\x07 esc\x1b del\x7f", 19),
       "\"nul\\u0000bell\\u0007 esc\\u001b del\\u007f\""},
      {"安装日志 ☆ \xF0\x9F\x93\x81", "\"安装日志 ☆ \xF0\x9F\x93\x81\""},
      // A GBK name read from disk, a cut-off character and an overlong slash are not UTF-8.
      {"\xB0\xB2", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"cut \xE5\xAE", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels any failure with the expected JSON, so a failing case can be told apart
    // from the other eight.
    SCOPED_TRACE(c.json);
    EXPECT_EQ(jsonString(c.text), c.json);
    // The same output also goes to pythonParsesJson, so text that matches the expected string but
    // is not valid JSON still fails.
    EXPECT_TRUE(pythonParsesJson(jsonString(c.text)));
  }
}

TEST(JsonWriter, NestsObjectsAndArraysWithTheirSeparators) {
  // key() returns the writer, so a value or a nested begin can follow in one chain. Commas appear
  // only between siblings, and an object or array closed right after it opens comes out as {} or
  // [].
  JsonWriter json;
  json.beginObject();
  json.key("command").value("install");
  json.key("exit_status").value(3);
  json.key("ran").value(false);
  // With an empty text, textOrNull writes the member as null, not as an empty string, as
  // "kind":null in the expected text shows.
  json.textOrNull("kind", "");
  json.key("steps").beginArray();
  json.beginObject().key("reason").value("没有那个文件\n").endObject();
  json.beginObject().endObject();
  json.endArray();
  json.key("empty").beginArray().endArray();
  json.endObject();
  // The expected text holds no spaces or newlines. The newline inside the value is escaped, while
  // the Chinese text stays as raw UTF-8.
  EXPECT_EQ(json.text(),
            "{\"command\":\"install\",\"exit_status\":3,\"ran\":false,\"kind\":null,"
            "\"steps\":[{\"reason\":\"没有那个文件\\n\"},{}],\"empty\":[]}");
  EXPECT_TRUE(pythonParsesJson(json.text()));
}

TEST(CopyProgressText, ShowsFilesBytesPercentRateAndTimeLeft) {
  // Sizes are shown in units of 1024 * 1024 with one decimal place, so 38 * kMiB reads as 38.0 MB.
  constexpr std::uint64_t kMiB = 1024 * 1024;
  struct Case {
    CopyFigures figures;
    std::string text;
  };
  // Figures are files done, files total, bytes done, bytes total and seconds elapsed. For 38 MiB
  // in 2.0 s the rate is 19.0 MB/s, and the remaining 341 MiB need about 17.9 s, shown as 0:18.
  // For 9999 MiB at 1.0 MB/s the time left is 9999 s, shown as 2:46:39. The percent comes from
  // bytes and is floored, so one byte short of the end shows 99%. With no bytes it comes from
  // files (3/4 is 75%), and with nothing at all it is 100%.
  const std::vector<Case> cases = {
      {{0, 20011, 0, 379 * kMiB, 0.0}, "复制文件 0/20011，0.0/379.0 MB，0%，-- MB/s，剩余 --"},
      {{120, 20011, 38 * kMiB, 379 * kMiB, 2.0},
       "复制文件 120/20011，38.0/379.0 MB，10%，19.0 MB/s，剩余 0:18"},
      // Just short of the end is never shown as done.
      {{1, 2, 1000 * kMiB - 1, 1000 * kMiB, 10.0},
       "复制文件 1/2，1000.0/1000.0 MB，99%，100.0 MB/s，剩余 0:00"},
      {{2, 2, 1000 * kMiB, 1000 * kMiB, 10.0},
       "复制文件 2/2，1000.0/1000.0 MB，100%，100.0 MB/s，剩余 0:00"},
      {{1, 4, 1 * kMiB, 10000 * kMiB, 1.0},
       "复制文件 1/4，1.0/10000.0 MB，0%，1.0 MB/s，剩余 2:46:39"},
      // A package of empty files goes by files.
      {{3, 4, 0, 0, 1.0}, "复制文件 3/4，0.0/0.0 MB，75%，-- MB/s，剩余 --"},
      {{0, 0, 0, 0, 0.0}, "复制文件 0/0，0.0/0.0 MB，100%，-- MB/s，剩余 --"},
  };
  for (const auto& c : cases) EXPECT_EQ(copyProgressText(c.figures), c.text);
}

// What the progress writes to its stream.
class ProgressOutput : public ::testing::Test {
 protected:
  // Each test gets its own anonymous temporary file as the progress stream, and the destructor
  // closes it.
  ProgressOutput() : stream(std::tmpfile()) {}
  ~ProgressOutput() override { std::fclose(stream); }
  std::string written() {
    // The flush pushes out whatever is still in the stdio buffer, and the rewind reads from the
    // start. So each call returns everything written so far, not only what is new.
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  std::FILE* stream;
};

// On a terminal each drawn line is a carriage return, the text, then the erase-to-end-of-line
// sequence \033[K. "too soon" falls within a tenth of a second and is dropped, while the forced
// show is drawn anyway. Only the first clear writes \r\033[K, since after it no line is left to
// clear.
TEST_F(ProgressOutput, OnATerminalTheLineIsRewrittenAtMostTenTimesASecondAndCleared) {
  TerminalProgress progress(stream, true);
  progress.show("first");
  progress.show("too soon");
  progress.show("forced", true);
  progress.clear();
  progress.clear();
  EXPECT_EQ(written(), "\rfirst\033[K\rforced\033[K\r\033[K");
}

// Without a terminal each drawn update ends in a newline and clear writes nothing, so the stream
// holds only whole lines.
TEST_F(ProgressOutput, ElsewhereEachUpdateIsALineAndNothingIsCleared) {
  TerminalProgress progress(stream, false);
  progress.show("first");
  progress.show("forced", true);
  progress.clear();
  EXPECT_EQ(written(), "first\nforced\n");
}

// Files done are the bar's value less its minimum, out of maximum less minimum: with maximum 3 and
// minimum 1, value 1 is 0/2 and value 3 is 2/2. 3072 bytes are under 0.05 MiB, so both byte
// figures show 0.0 MB. Status texts that name copied files are never printed, and the last file's
// name forces the 100% line.
TEST_F(ProgressOutput, TheFrontEndCountsTheCopyEndsAt100PercentAndThenNamesTheSteps) {
  TerminalProgress progress(stream, false);
  RecordingMessageBox messages;
  ConsoleFrontEnd frontEnd(&progress, messages);
  frontEnd.setCopiedBytes(0, 3072);
  frontEnd.setProgressMaximum(3);  // two files, the bar from 1
  frontEnd.setProgressMinimum(1);
  frontEnd.setProgressValue(1);
  frontEnd.setCopiedBytes(1024, 3072);
  frontEnd.setProgressValue(2);
  frontEnd.setStatusText("c:\\pkg\\a.txt");
  frontEnd.setCopiedBytes(3072, 3072);
  frontEnd.setProgressValue(3);
  frontEnd.setStatusText("c:\\pkg\\b.txt");  // the last file's name ends the copy
  frontEnd.setStatusText("注册控件 1/6");
  const std::string text = written();
  // rfind with start position 0 checks that the output begins with the 0/2 line.
  EXPECT_EQ(text.rfind("复制文件 0/2，0.0/0.0 MB，0%", 0), 0u) << text;
  EXPECT_NE(text.find("复制文件 2/2，0.0/0.0 MB，100%"), std::string::npos) << text;
  EXPECT_EQ(text.find("c:\\pkg"), std::string::npos) << text;
  // Paced: the step comes within a tenth of a second of the last forced line.
  EXPECT_EQ(text.find("注册控件"), std::string::npos) << text;
}

// The options a text names: every "--word" in it.
std::set<std::string> optionsNamed(const std::string& text) {
  // The pattern needs a lowercase letter right after the two dashes, so a bare "--" is not taken.
  // The set drops repeats and order.
  std::set<std::string> options;
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

TEST(Completion, OffersEveryOptionTheHelpNamesAndNoOther) {
  const std::string completion = completionScript();
  ASSERT_FALSE(completion.empty());
  // Set equality fails both on an option the help names that completion lacks and on any extra
  // option the completion offers.
  EXPECT_EQ(optionsNamed(completion), optionsNamed(helpText()));
  for (const char* command : {"install", "uninstall", "status"}) {
    EXPECT_NE(completion.find(command), std::string::npos) << command;
  }
}

// The names of the members of a JSON object's top level, in their order.
std::vector<std::string> topLevelNames(const std::string& json) {
  std::vector<std::string> names;
  int depth = 0;
  // Depth rises at each opening brace or bracket and falls at each closing one. Strings are
  // skipped whole, so brackets inside a value never count. A string is a name only at depth 1 and
  // only when the next byte is a colon, which holds for the writer's compact output.
  for (size_t at = 0; at < json.size(); ++at) {
    const char c = json[at];
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    if (c != '"') continue;
    // A backslash skips two bytes, so an escaped quote does not end the string.
    size_t end = at + 1;
    while (json[end] != '"') end += json[end] == '\\' ? 2 : 1;
    if (depth == 1 && json[end + 1] == ':') names.push_back(json.substr(at + 1, end - at - 1));
    at = end;
  }
  return names;
}

// The members the help lists under --json, in its order.
std::vector<std::string> helpedMembers() {
  const std::string help = helpText();
  // The list runs from the line after the --json heading up to the sentence saying passwords never
  // appear in JSON. Each member line is a newline, two spaces, a lowercase or underscore name,
  // then a space.
  const size_t start = help.find('\n', help.find("--json 输出的字段"));
  const size_t end = help.find("密码从不出现在 JSON 中");
  std::vector<std::string> names;
  const std::regex line("\n  ([a-z_]+) ");
  const std::string list = help.substr(start, end - start);
  for (auto it = std::sregex_iterator(list.begin(), list.end(), line); it != std::sregex_iterator();
       ++it) {
    names.push_back((*it)[1].str());
  }
  return names;
}

TEST(JsonHelp, TheHelpListsWhatEachCommandWritesInTheOrderWritten) {
  CommandReport install;
  install.command = "install";
  CommandReport uninstall;
  uninstall.command = "uninstall";
  CommandReport status;
  status.command = "status";
  // Only the status report carries an InstallationStatus, so only it can write the members that
  // depend on one.
  status.status = InstallationStatus{};
  const std::vector<std::string> helped = helpedMembers();
  std::set<std::string> written;
  for (const CommandReport* report : {&install, &uninstall, &status}) {
    SCOPED_TRACE(report->command);
    const std::vector<std::string> names = topLevelNames(reportJson(*report));
    ASSERT_FALSE(names.empty());
    // Each report's members stand in the help's order: the help's list, less what it lacks.
    std::vector<std::string> expected;
    // expected is the help's list cut down to the names this report wrote. Equality therefore
    // fails on a member written out of order, and on a member the help does not list.
    for (const std::string& name : helped) {
      if (std::find(names.begin(), names.end(), name) != names.end()) expected.push_back(name);
    }
    EXPECT_EQ(names, expected);
    written.insert(names.begin(), names.end());
  }
  // Nothing the help promises goes unwritten.
  EXPECT_EQ(written, std::set<std::string>(helped.begin(), helped.end()));
  for (const char* member : {"failed_steps", "wine", "backup", "incomplete", "run_value_wine",
                             "registrations", "message", "prefix"}) {
    EXPECT_NE(std::find(helped.begin(), helped.end(), member), helped.end()) << member;
  }
  // The help must also spell out the shape of each failed_steps entry.
  EXPECT_NE(helpText().find("[{step, reason, steps_not_run}]"), std::string::npos);
}

TEST(SettingOptions, EachSettingsOptionIsInTheHelpAndFillsItsOwnBox) {
  const std::string help = helpText();
  for (const SettingRow& row : kSettingRows) {
    if (!row.option) continue;
    SCOPED_TRACE(row.option);
    const std::string named = std::string(row.option) + " " + row.valueName;
    // Each help line is two spaces, the option, a space and its value name padded to 23 columns,
    // then the description. For example, an option and value name of 15 characters get 8 spaces.
    EXPECT_NE(help.find("\n  " + named + std::string(23 - named.size(), ' ') + row.description),
              std::string::npos);
    for (const char* kind : {"client", "server"}) {
      // Given once with the value "given", each option must fill exactly its own box and no other,
      // for both installation kinds.
      const CliOptions options =
          parseCommandLine({"install", "--kind", kind, row.option, "given", "--yes"});
      EXPECT_EQ(options.boxes,
                (std::vector<std::pair<SettingBox, std::string>>{{row.box, "given"}}));
    }
  }
  // The password is never an option of its own: it comes from a file or standard input.
  EXPECT_THROW(parseCommandLine({"install", "--kind", "server", "--password", "pw"}), UsageError);
  EXPECT_NE(help.find("  --password-stdin "), std::string::npos);
}

TEST(WineRegistryFile, GivesTheStringValuesOfEachKeyWithWinesEscapesUndone) {
  const std::string text =
      "WINE REGISTRY Version 2\n"
      ";; All keys relative to \\\\Machine\n"
      "\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n"
      "#time=1da2d\n"
      "\"NorvelF\"=\"c:\\\\\\x5b89\\x88c5\\\\NorVelT.exe\"\n"
      "\"Number\"=dword:00000001\n"
      "\n"
      "[Software\\\\Classes\\\\CLSID\\\\{1}\\\\InprocServer32] 1700000000\r\n"
      "@=\"C:\\\\NorvelFile\\\\MSDATGRD.OCX\"\r\n"
      "\"ThreadingModel\"=str(2):\"Apartment\"\r\n"
      "\"cut\"=\"never closed\n"
      "[broken key\n";
  // Key names lose their doubled backslashes and the number after ] is dropped. The #time line and
  // the dword value give nothing, and @ gives the empty name. The str(2): form gives its string,
  // and CRLF lines read like LF lines. \x escapes become UTF-8 text. The unclosed string and the
  // unclosed [ line are left out.
  const std::vector<RegistryValue> values = wineRegistryValues(text);
  EXPECT_EQ(
      values,
      (std::vector<RegistryValue>{
          {"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "NorvelF",
           "c:\\安装\\NorVelT.exe"},
          {"Software\\Classes\\CLSID\\{1}\\InprocServer32", "", "C:\\NorvelFile\\MSDATGRD.OCX"},
          {"Software\\Classes\\CLSID\\{1}\\InprocServer32", "ThreadingModel", "Apartment"},
      }));
  // findWineValue ignores case in both the key and the name.
  EXPECT_EQ(findWineValue(values, "software\\wow6432node\\microsoft\\windows\\currentversion\\run",
                          "norvelf"),
            "c:\\安装\\NorVelT.exe");
  // A key that only begins an existing key's path does not match, even though that deeper key has
  // an empty-named value.
  EXPECT_EQ(findWineValue(values, "Software\\Classes", ""), std::nullopt);
}

}  // namespace
}  // namespace norvel::test
