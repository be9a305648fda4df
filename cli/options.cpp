#include "cli/options.h"

namespace norvel {
namespace {

constexpr const char kUsage[] =
    "用法:\n"
    "  norvel-setup [--package DIR]\n"
    "  norvel-setup install --kind client|server [选项]\n"
    "  norvel-setup uninstall [--yes] [--prefix DIR]\n"
    "  norvel-setup --help\n"
    "  norvel-setup --version\n";

constexpr const char kHelpBody[] =
    "\n"
    "不带命令启动时打开安装窗口（安装窗口程序 norvel-setup-window 在程序旁、其 runtime\n"
    "子文件夹或 /usr/lib/norvel-setup 中）。带命令时无需窗口和显示器，执行与窗口相同的安装过程。\n"
    "\n"
    "安装包文件夹（含\"服务器\"或\"客户机\"）：程序所在文件夹含其中之一时就是它；否则为\n"
    "--package 给出的文件夹；都没有时为工作文件夹。窗口从工作文件夹读取 SF.txt。\n"
    "\n"
    "命令:\n"
    "  install      安装客户机或服务器软件\n"
    "  uninstall    卸载客户机软件的自启动项\n"
    "  --help       显示本说明\n"
    "  --version    显示版本号\n"
    "\n"
    "install 的选项（未给出的设置取工作文件夹中 SF.txt 的默认值，其次取安装包文件夹中的 "
    "SF.txt，都没有时取窗口的默认值）:\n"
    "  --kind client|server   安装类型（必需）\n"
    "  --dir DIR              安装文件夹，例如 c:\\NorvelFile\n"
    "  --org TEXT             使用单位名称（服务器）\n"
    "  --ip ADDR              服务网卡的IP地址（服务器）\n"
    "  --file-port PORT       文件服务端口（服务器）\n"
    "  --msg-port PORT        消息服务端口（服务器）\n"
    "  --admin NAME           系统管理员的真实姓名（服务器）\n"
    "  --password-file FILE   从文件的第一行读取系统管理员的密码（服务器）\n"
    "  --password-stdin       从标准输入的第一行读取系统管理员的密码（服务器）\n"
    "  --server-ip ADDR       服务器IP地址（客户机）\n"
    "  --server-port PORT     服务端口（客户机）\n"
    "  --no-autostart         服务器不随系统启动（客户机总是自启动）\n"
    "  --yes                  对程序的提问回答\"是\"（例如替换已有的非安装文件夹，或另一类型的\n"
    "                         安装及其数据库）；\n"
    "                         不给出时回答\"否\"\n"
    "  --package DIR          安装包文件夹，程序所在文件夹不含\"服务器\"或\"客户机\"时使用\n"
    "  --prefix DIR           驱动器目录，默认取 NORVEL_PREFIX、WINEPREFIX 或 ~/.wine\n"
    "  --log FILE             安装日志文件\n"
    "\n"
    "密码不能写在命令行上，因为进程列表会显示命令行。\n"
    "\n"
    "uninstall 的选项:\n"
    "  --yes                  确认卸载（不给出时不卸载）\n"
    "  --prefix DIR           驱动器目录\n"
    "\n"
    "提示写到标准输出，错误写到标准错误，每条一行：\"<标题>: <内容>\"。\n"
    "\n"
    "退出状态:\n"
    "  0  安装完成，所有步骤成功（uninstall: 已卸载）\n"
    "  1  设置或安装文件夹未通过检查，或提问回答\"否\"，或安装失败而安装文件夹保持原样，未安装\n"
    "     （uninstall: 未卸载）\n"
    "  2  命令行有误\n"
    "  3  已安装，但有步骤失败（已列出失败的步骤）\n"
    "  4  安装包中缺少该类型的文件夹，或程序已经在运行（uninstall: 驱动器目录不存在）\n";

constexpr const char kUnknownCommand[] = "未知命令：";
constexpr const char kUnknownOption[] = "未知选项：";
constexpr const char kMissingValue[] = "选项缺少值：";
constexpr const char kNeedKind[] = "install 需要 --kind client 或 --kind server";
constexpr const char kBadKind[] = "--kind 只能是 client 或 server";
constexpr const char kTwoPasswordSources[] = "--password-file 与 --password-stdin 只能选一个";
constexpr const char kNoPasswordOnCommandLine[] =
    "密码不能写在命令行上，请用 --password-file FILE 或 --password-stdin";
constexpr const char kAutostartServerOnly[] = "--no-autostart 只用于服务器安装，客户机总是自启动";

constexpr const char kKindClientWord[] = "client";
constexpr const char kKindServerWord[] = "server";

struct BoxOption {
  const char* name;
  SettingBox box;
};

constexpr BoxOption kBoxOptions[] = {
    {"--dir", SettingBox::InstallFolder},    {"--org", SettingBox::Organisation},
    {"--ip", SettingBox::ServerAddress},     {"--file-port", SettingBox::FilePort},
    {"--msg-port", SettingBox::MessagePort}, {"--admin", SettingBox::AdministratorName},
    {"--server-ip", SettingBox::ServerIp},   {"--server-port", SettingBox::ServerPort},
};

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
  for (const auto& boxOption : kBoxOptions) {
    if (option == boxOption.name) {
      options.boxes.emplace_back(boxOption.box, reader.value(option));
      return true;
    }
  }
  return false;
}

void readInstallOptions(ArgumentReader& reader, CliOptions& options) {
  while (!reader.done()) {
    const std::string option = reader.take();
    if (readBoxOption(option, reader, options)) continue;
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

void readUninstallOptions(ArgumentReader& reader, CliOptions& options) {
  while (!reader.done()) {
    const std::string option = reader.take();
    if (option == "--yes") {
      options.yes = true;
    } else if (option == "--prefix") {
      options.prefix = reader.value(option);
    } else {
      throw UsageError(kUnknownOption + optionName(option));
    }
  }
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
    readUninstallOptions(reader, options);
  } else if (command.rfind("-", 0) == 0) {
    throw UsageError(kUnknownOption + optionName(command));
  } else {
    throw UsageError(kUnknownCommand + command);
  }
  return options;
}

std::string helpText() {
  return std::string(kUsage) + kHelpBody;
}

std::string usageText() {
  return std::string(kUsage) + "详见 norvel-setup --help\n";
}

}  // namespace norvel
