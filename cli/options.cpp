#include "cli/options.h"

#include "cli/command_report.h"
#include "cli/command_table.h"

namespace norvel {
namespace {

constexpr const char kUsageHead[] =
    "用法:\n"
    "  norvel-setup [--package DIR]\n";
constexpr const char kUsageTail[] =
    "  norvel-setup --help\n"
    "  norvel-setup --version\n";
constexpr const char kProgramPrefix[] = "  norvel-setup ";

constexpr const char kHelpBeforeCommands[] =
    "\n"
    "不带命令启动时打开安装窗口（安装窗口程序 norvel-setup-window 在程序旁、其 runtime\n"
    "子文件夹或 /usr/lib/norvel-setup 中）。带命令时无需窗口和显示器，执行与窗口相同的安装过程。\n"
    "\n"
    "安装包文件夹（含\"服务器\"或\"客户机\"）：--package 给出的文件夹；没有给出时，程序所在\n"
    "文件夹含其中之一时就是它；否则为工作文件夹。窗口从工作文件夹读取 SF.txt。\n"
    "\n"
    "命令:\n";

constexpr const char kHelpSummary[] = "显示本说明";
constexpr const char kVersionSummary[] = "显示版本号";

// The install options of the settings come from the table of settings, in its order; the
// password, which is never typed on a command line, comes from one of these.
constexpr const char kPasswordOptions[] =
    "  --password-file FILE   从文件的第一行读取系统管理员的密码（服务器）\n"
    "  --password-stdin       从标准输入的第一行读取系统管理员的密码（服务器）\n";

// After the commands' own blocks: what every command shares.
constexpr const char kHelpAfterCommands[] =
    "status 显示：安装类型（由数据库判断）、安装文件夹、安装路径文件、未完成的安装标记、\n"
    "暂存文件夹、自启动值、登录启动项、Wine 注册表中的自启动值和六个控件的注册、最近的\n"
    "安装日志。只读取，不启动 Wine。\n"
    "\n"
    "提示写到标准输出（--json 时写到标准错误），错误写到标准错误，每条一行：\n"
    "\"<标题>: <内容>\"。\n"
    "\n"
    "--json 输出的字段（按输出的顺序）:\n";

// The members of the --json object come from the report's own table, in its order.
constexpr const char kHelpAfterJson[] =
    "密码从不出现在 JSON 中。\n"
    "\n"
    "退出状态:\n"
    "  0  安装完成，所有步骤成功（uninstall: 已卸载，或没有安装；status: 安装完整）\n"
    "  1  设置或安装文件夹未通过检查，或提问回答\"否\"，或安装失败而安装文件夹保持原样，未安装\n"
    "     （uninstall: 未卸载；status: 没有安装）\n"
    "  2  命令行有误\n"
    "  3  已安装，但有步骤失败（已列出失败的步骤）（uninstall --files: 有步骤失败；\n"
    "     status: 安装不完整，例如安装被中断）\n"
    "  4  安装包中缺少该类型的文件夹，或程序已经在运行（uninstall: 驱动器目录不存在）\n"
    "  5  命令已执行，但输出（例如 --json 的结果）无法写到标准输出（磁盘已满、标准输出已关闭）\n";

constexpr const char kUnknownCommand[] = "未知命令：";
constexpr const char kUnknownOption[] = "未知选项：";
constexpr const char kMissingValue[] = "选项缺少值：";
constexpr const char kBadKind[] = "--kind 只能是 client 或 server";
constexpr const char kOneFolder[] = " 只接受一个安装包文件夹";

constexpr const char kKindClientWord[] = "client";
constexpr const char kKindServerWord[] = "server";

constexpr std::size_t kHelpNameWidth = 23;
constexpr std::size_t kCommandWordWidth = 13;
constexpr const char kServerOnly[] = "（服务器）";
constexpr const char kClientOnly[] = "（客户机）";

const char* kindNote(SettingKind kind) {
  switch (kind) {
    case SettingKind::Server:
      return kServerOnly;
    case SettingKind::Client:
      return kClientOnly;
    default:
      return "";
  }
}

}  // namespace

// The password, which is never typed on a command line, has its sources in its place.
std::string settingOptionsHelp() {
  std::string text;
  for (const SettingRow& row : kSettingRows) {
    text += row.option ? helpLine(std::string(row.option) + " " + row.valueName,
                                  std::string(row.description) + kindNote(row.kind))
                       : kPasswordOptions;
  }
  return text;
}

namespace {

// Only the option's name is repeated in a message: what follows "=" could be a password.
std::string optionName(const std::string& argument) {
  return argument.substr(0, argument.find('='));
}

class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}
  bool done() const { return next_ >= arguments_.size(); }
  const std::string& take() { return arguments_[next_++]; }
  // The value after an option; a following option means the value was forgotten.
  std::string value(const std::string& option) {
    if (done() || arguments_[next_].rfind("--", 0) == 0) throw UsageError(kMissingValue + option);
    return take();
  }

 private:
  const std::vector<std::string>& arguments_;
  size_t next_ = 0;
};

// The value of a setting's option, in the boxes; false when the option is no setting's.
bool readSettingOption(const std::string& option, ArgumentReader& reader, CliOptions& options) {
  for (const SettingRow& row : kSettingRows) {
    if (row.option && option == row.option) {
      options.boxes.emplace_back(row.box, reader.value(option));
      return true;
    }
  }
  return false;
}

// The command's option of that name. A refused option is found by its name alone, so that a
// value joined to it with "=" is refused too.
const OptionRow* findOption(const CommandEntry& entry, const std::string& argument) {
  for (const OptionRow* row : entry.options) {
    if (row->value != OptionValue::Refused && argument == row->name) return row;
  }
  for (const OptionRow* row : entry.options) {
    if (row->value == OptionValue::Refused && optionName(argument) == row->name) return row;
  }
  return nullptr;
}

// The command's FOLDER, given once at most.
void readFolder(const CommandEntry& entry, const std::string& argument, CliOptions& options) {
  if (options.folder) throw UsageError(entry.word + std::string(kOneFolder));
  options.folder = argument;
}

// Reads the options after the command's word, then has the command check how they agree.
void readCommandOptions(const CommandEntry& entry, ArgumentReader& reader, CliOptions& options) {
  while (!reader.done()) {
    const std::string argument = reader.take();
    if (entry.takesSettings && readSettingOption(argument, reader, options)) continue;
    if (const OptionRow* row = findOption(entry, argument)) {
      row->fill(options, row->value == OptionValue::None || row->value == OptionValue::Refused
                             ? std::string()
                             : reader.value(argument));
    } else if (entry.takesFolder && argument.rfind("-", 0) != 0) {
      readFolder(entry, argument, options);
    } else {
      throw UsageError(kUnknownOption + optionName(argument));
    }
  }
  if (entry.check) entry.check(options);
}

// The usage lines: the window's, each command's, the help's and the version's.
std::string usageLines() {
  std::string text = kUsageHead;
  for (const CommandEntry& entry : commandTable()) {
    const std::string usage = entry.usage;
    for (size_t start = 0; start < usage.size();) {
      const size_t end = usage.find('\n', start) + 1;
      text += kProgramPrefix + usage.substr(start, end - start);
      start = end;
    }
  }
  return text + kUsageTail;
}

// One line of the help's list of commands.
std::string commandLine(const std::string& word, const char* summary) {
  std::string line = "  " + word;
  line.append(kCommandWordWidth - word.size(), ' ');
  return line + summary + "\n";
}

bool asksForHelp(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

}  // namespace

CliOptions parseCommandLine(const std::vector<std::string>& arguments) {
  CliOptions options;
  if (arguments.empty()) return options;
  if (asksForHelp(arguments)) {
    options.command = kHelpWord;
    return options;
  }
  ArgumentReader reader(arguments);
  const std::string command = reader.take();
  if (const CommandEntry* entry = findCommand(command)) {
    options.command = command;
    readCommandOptions(*entry, reader, options);
    return options;
  }
  if (command == kWindowPackageOption) {
    options.package = reader.value(command);
  } else if (command == kVersionWord) {
    options.command = kVersionWord;
  } else if (command.rfind("-", 0) == 0) {
    throw UsageError(kUnknownOption + optionName(command));
  } else {
    throw UsageError(kUnknownCommand + command);
  }
  if (!reader.done()) throw UsageError(kUnknownOption + optionName(reader.take()));
  return options;
}

const char* kindWord(InstallationKind kind) {
  return kind == InstallationKind::Server ? kKindServerWord : kKindClientWord;
}

InstallationKind kindOfWord(const std::string& word) {
  if (word == kKindClientWord) return InstallationKind::Client;
  if (word == kKindServerWord) return InstallationKind::Server;
  throw UsageError(kBadKind);
}

std::string helpLine(const std::string& name, const std::string& description) {
  std::string line = "  " + name;
  line.append(name.size() < kHelpNameWidth ? kHelpNameWidth - name.size() : 1, ' ');
  return line + description + "\n";
}

std::string helpText() {
  std::string text = usageLines() + kHelpBeforeCommands;
  for (const CommandEntry& entry : commandTable()) text += commandLine(entry.word, entry.summary);
  text += commandLine(kHelpWord, kHelpSummary) + commandLine(kVersionWord, kVersionSummary) + "\n";
  for (const CommandEntry& entry : commandTable()) {
    if (entry.help) text += entry.help();
  }
  return text + kHelpAfterCommands + jsonMembersHelp() + kHelpAfterJson;
}

std::string usageText() {
  return usageLines() + "详见 norvel-setup --help\n";
}

}  // namespace norvel
