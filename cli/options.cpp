#include "cli/options.h"

#include "cli/command_report.h"

namespace norvel {
namespace {

constexpr const char kUsage[] =
    "用法:\n"
    "  norvel-setup [--package DIR]\n"
    "  norvel-setup install --kind client|server [选项]\n"
    "  norvel-setup uninstall [--yes] [--prefix DIR] [--json] [--quiet]\n"
    "  norvel-setup uninstall --files [--dir DIR] [--no-backup] [--yes] [--prefix DIR] [--json] "
    "[--quiet]\n"
    "  norvel-setup status [--prefix DIR] [--dir DIR] [--json] [--quiet]\n"
    "  norvel-setup manifest [FOLDER]\n"
    "  norvel-setup verify [--prefix DIR] [--dir DIR] [--json] [--quiet]\n"
    "  norvel-setup repair [--prefix DIR] [--dir DIR] [--package DIR] [--log FILE] [--yes] "
    "[--json] [--quiet]\n"
    "  norvel-setup --help\n"
    "  norvel-setup --version\n";

constexpr const char kHelpBeforeSettings[] =
    "\n"
    "不带命令启动时打开安装窗口（安装窗口程序 norvel-setup-window 在程序旁、其 runtime\n"
    "子文件夹或 /usr/lib/norvel-setup 中）。带命令时无需窗口和显示器，执行与窗口相同的安装过程。\n"
    "\n"
    "安装包文件夹（含\"服务器\"或\"客户机\"）：--package 给出的文件夹；没有给出时，程序所在\n"
    "文件夹含其中之一时就是它；否则为工作文件夹。窗口从工作文件夹读取 SF.txt。\n"
    "\n"
    "命令:\n"
    "  install      安装客户机或服务器软件\n"
    "  uninstall    卸载客户机软件的自启动项；加 --files 时卸载整个安装\n"
    "  status       显示驱动器目录中的安装情况\n"
    "  manifest     为安装包文件夹写出清单 norvel-manifest.txt（每个文件的路径、大小和 SHA-256）\n"
    "  verify       把安装与安装时记录的文件比较，列出已更改、缺少和多出的程序文件\n"
    "  repair       从安装包恢复已更改和缺少的程序文件，保留数据文件和设置\n"
    "  --help       显示本说明\n"
    "  --version    显示版本号\n"
    "\n"
    "install 的选项（未给出的设置取工作文件夹中 SF.txt 的默认值，其次取安装包文件夹中的 "
    "SF.txt，都没有时取窗口的默认值）:\n"
    "  --kind client|server   安装类型（必需）\n";

// The install options of the settings come from the table of settings, in its order; the
// password, which is never typed on a command line, comes from one of these.
constexpr const char kPasswordOptions[] =
    "  --password-file FILE   从文件的第一行读取系统管理员的密码（服务器）\n"
    "  --password-stdin       从标准输入的第一行读取系统管理员的密码（服务器）\n";

constexpr const char kHelpAfterSettings[] =
    "  --no-autostart         服务器不随系统启动（客户机总是自启动）\n"
    "  --yes                  对程序的提问回答\"是\"（例如替换已有的非安装文件夹，或另一类型的\n"
    "                         安装及其数据库）；\n"
    "                         不给出时回答\"否\"\n"
    "  --package DIR          安装包文件夹（优先于程序所在文件夹中的安装包）\n"
    "  --prefix DIR           驱动器目录，默认取 NORVEL_PREFIX、WINEPREFIX 或 ~/.wine\n"
    "  --log FILE             安装日志文件\n"
    "  --progress             标准错误不是终端时也显示进度（每次更新一行）\n"
    "  --json                 结束时在标准输出上输出一个 JSON 对象（见下），提示改写到标准错误\n"
    "  --quiet                只输出错误（不显示提示和进度）\n"
    "\n"
    "密码不能写在命令行上，因为进程列表会显示命令行。\n"
    "\n"
    "标准错误是终端时，install 在一行上显示进度（--quiet 时不显示）：复制时显示文件数、MB 数、\n"
    "百分比、速度和剩余时间，之后显示当前步骤（例如\"注册控件 3/6\"）；每秒最多更新十次，\n"
    "输出其他内容前清除。\n"
    "\n"
    "uninstall 的选项:\n"
    "  --yes                  确认卸载（不给出时不卸载；加 --files 时在终端上提问，\n"
    "                         没有终端则不卸载）\n"
    "  --prefix DIR           驱动器目录\n"
    "  --files                同时删除安装文件夹：删除自启动值和登录启动项（服务器的也删除），\n"
    "                         在 Wine 中注销六个控件（regsvr32 /u），再删除安装文件夹；\n"
    "                         不删除受保护的文件夹（与 install 相同）\n"
    "  --dir DIR              要删除的安装文件夹（仅与 --files 一起使用），默认取自启动值\n"
    "                         所指的文件夹，没有时为 c:\\NorvelFile\n"
    "  --no-backup            删除服务器安装前不备份数据库。不给出时先把 date 和 SerFile\n"
    "                         备份到 $XDG_STATE_HOME/norvel-setup/backup-<时间>.tar.gz\n"
    "  --json, --quiet        同 install\n"
    "\n"
    "status 的选项:\n"
    "  --prefix DIR           驱动器目录\n"
    "  --dir DIR              要查看的安装文件夹，默认取自启动值所指的文件夹，没有时为\n"
    "                         c:\\NorvelFile\n"
    "  --json, --quiet        同 install\n"
    "verify 与 repair 的选项: --prefix DIR、--dir DIR 同 status；repair 另有 --package DIR、\n"
    "  --log FILE，--yes（不提问直接恢复；不给出时在终端上提问，没有终端则不恢复）\n"
    "verify 把数据库、UserInfo.txt、setupath.txt 和服务器的 SerFile 另列为数据文件，不算损坏。\n"
    "verify 的退出状态：0 与安装时相同，1 有不同，3 没有安装（或没有安装记录）。\n"
    "repair 的退出状态：0 已恢复（或无需恢复），1 未恢复或部分未恢复，3 没有安装，4 "
    "程序已经在运行。\n"
    "\n"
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
constexpr const char kNeedKind[] = "install 需要 --kind client 或 --kind server";
constexpr const char kBadKind[] = "--kind 只能是 client 或 server";
constexpr const char kTwoPasswordSources[] = "--password-file 与 --password-stdin 只能选一个";
constexpr const char kNoPasswordOnCommandLine[] =
    "密码不能写在命令行上，请用 --password-file FILE 或 --password-stdin";
constexpr const char kNoBackupWithoutFiles[] = "--no-backup 只能与 --files 一起使用";
constexpr const char kDirWithoutFiles[] = "uninstall 的 --dir 只能与 --files 一起使用";
constexpr const char kAutostartServerOnly[] = "--no-autostart 只用于服务器安装，客户机总是自启动";

constexpr const char kKindClientWord[] = "client";
constexpr const char kKindServerWord[] = "server";

constexpr std::size_t kHelpNameWidth = 23;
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

// The install options of the settings, one line each, the password's sources in its place.
std::string settingOptionsHelp() {
  std::string text;
  for (const SettingRow& row : kSettingRows) {
    text += row.option ? helpLine(std::string(row.option) + " " + row.valueName,
                                  std::string(row.description) + kindNote(row.kind))
                       : kPasswordOptions;
  }
  return text;
}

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

InstallationKind kindOf(const std::string& word) {
  if (word == kKindClientWord) return InstallationKind::Client;
  if (word == kKindServerWord) return InstallationKind::Server;
  throw UsageError(kBadKind);
}

bool readBoxOption(const std::string& option, ArgumentReader& reader, CliOptions& options) {
  for (const SettingRow& row : kSettingRows) {
    if (row.option && option == row.option) {
      options.boxes.emplace_back(row.box, reader.value(option));
      return true;
    }
  }
  return false;
}

// The options that tell how the result is shown, taken by install, uninstall and status alike.
bool readOutputOption(const std::string& option, CliOptions& options) {
  if (option == "--json") {
    options.json = true;
  } else if (option == "--quiet") {
    options.quiet = true;
  } else {
    return false;
  }
  return true;
}

void readInstallOptions(ArgumentReader& reader, CliOptions& options) {
  while (!reader.done()) {
    const std::string option = reader.take();
    if (readBoxOption(option, reader, options) || readOutputOption(option, options)) continue;
    if (option == "--kind") {
      options.kind = kindOf(reader.value(option));
    } else if (option == "--password-file") {
      options.passwordFile = reader.value(option);
    } else if (option == "--password-stdin") {
      options.passwordFromStdin = true;
    } else if (option == "--no-autostart") {
      options.noAutostart = true;
    } else if (option == "--yes") {
      options.yes = true;
    } else if (option == "--package") {
      options.package = reader.value(option);
    } else if (option == "--prefix") {
      options.prefix = reader.value(option);
    } else if (option == "--log") {
      options.log = reader.value(option);
    } else if (option == "--progress") {
      options.progress = true;
    } else if (optionName(option) == "--password") {
      throw UsageError(kNoPasswordOnCommandLine);
    } else {
      throw UsageError(kUnknownOption + optionName(option));
    }
  }
  if (!options.kind) throw UsageError(kNeedKind);
  if (options.passwordFile && options.passwordFromStdin) throw UsageError(kTwoPasswordSources);
  if (options.noAutostart && options.kind != InstallationKind::Server) {
    throw UsageError(kAutostartServerOnly);
  }
}

// The options of uninstall and status; status takes neither --yes nor what removes files.
void readInstalledOptions(ArgumentReader& reader, CliOptions& options, bool removes) {
  while (!reader.done()) {
    const std::string option = reader.take();
    if (readOutputOption(option, options)) continue;
    if (option == "--prefix") {
      options.prefix = reader.value(option);
    } else if (option == "--dir") {
      options.installFolder = reader.value(option);
    } else if (removes && option == "--yes") {
      options.yes = true;
    } else if (removes && option == "--files") {
      options.files = true;
    } else if (removes && option == "--no-backup") {
      options.noBackup = true;
    } else {
      throw UsageError(kUnknownOption + optionName(option));
    }
  }
  if (options.noBackup && !options.files) throw UsageError(kNoBackupWithoutFiles);
  if (removes && options.installFolder && !options.files) throw UsageError(kDirWithoutFiles);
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
    options.command = CliCommand::Help;
    return options;
  }
  ArgumentReader reader(arguments);
  const std::string command = reader.take();
  if (command == "--package") {
    options.package = reader.value(command);
    if (!reader.done()) throw UsageError(kUnknownOption + optionName(reader.take()));
  } else if (command == "--version") {
    options.command = CliCommand::Version;
    if (!reader.done()) throw UsageError(kUnknownOption + optionName(reader.take()));
  } else if (command == "install") {
    options.command = CliCommand::Install;
    readInstallOptions(reader, options);
  } else if (command == "uninstall") {
    options.command = CliCommand::Uninstall;
    readInstalledOptions(reader, options, true);
  } else if (command == "status") {
    options.command = CliCommand::Status;
    readInstalledOptions(reader, options, false);
  } else if (command.rfind("-", 0) == 0) {
    throw UsageError(kUnknownOption + optionName(command));
  } else {
    throw UsageError(kUnknownCommand + command);
  }
  return options;
}

const char* kindWord(InstallationKind kind) {
  return kind == InstallationKind::Server ? kKindServerWord : kKindClientWord;
}

std::string helpLine(const std::string& name, const std::string& description) {
  std::string line = "  " + name;
  line.append(name.size() < kHelpNameWidth ? kHelpNameWidth - name.size() : 1, ' ');
  return line + description + "\n";
}

std::string helpText() {
  return std::string(kUsage) + kHelpBeforeSettings + settingOptionsHelp() + kHelpAfterSettings +
         jsonMembersHelp() + kHelpAfterJson;
}

std::string usageText() {
  return std::string(kUsage) + "详见 norvel-setup --help\n";
}

}  // namespace norvel
