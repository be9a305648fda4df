/*
 * Builds the fixed table of the front end's commands and the option rows they accept, and looks
 * commands up in it. Each option is an OptionRow whose fill function writes one member of
 * CliOptions, or throws UsageError for --password. Commands share the same row objects through
 * arrays of pointers. Each CommandEntry ties a command word to its usage, summary, help block,
 * option list, optional cross-check, body and JSON writer, plus flags that tell the front end what
 * to ready before the body runs. commandTable exposes the array in help order, and findCommand
 * searches it by word.
 */
#include "cli/command_table.h"

#include <iterator>

#include "cli/command_report.h"
#include "cli/install_command.h"
#include "cli/options.h"
#include "cli/status_command.h"
#include "cli/uninstall_command.h"
#include "cli/verify_command.h"

namespace norvel {
namespace {

// Thrown by the --password row, so naming that option fails with a pointer to the two accepted
// password sources instead of taking the value.
constexpr const char kNoPasswordOnCommandLine[] =
    "密码不能写在命令行上，请用 --password-file FILE 或 --password-stdin";

// The options, each filling its member of CliOptions.
constexpr OptionRow kKind{"--kind", OptionValue::Kind,
                          [](CliOptions& o, const std::string& v) { o.kind = kindOfWord(v); }};
// Only the path is stored; this lambda opens no file.
constexpr OptionRow kPasswordFile{"--password-file", OptionValue::File,
                                  [](CliOptions& o, const std::string& v) { o.passwordFile = v; }};
// A switch, so the value argument is ignored; checkInstallOptions refuses it together with
// --password-file.
constexpr OptionRow kPasswordStdin{
    "--password-stdin", OptionValue::None,
    [](CliOptions& o, const std::string&) { o.passwordFromStdin = true; }};
// The password itself is never typed on a command line: the process list shows it.
constexpr OptionRow kPassword{
    "--password", OptionValue::Refused,
    [](CliOptions&, const std::string&) { throw UsageError(kNoPasswordOnCommandLine); }};
// The parser takes it for any kind; checkInstallOptions then refuses it unless --kind is server.
constexpr OptionRow kNoAutostart{"--no-autostart", OptionValue::None,
                                 [](CliOptions& o, const std::string&) { o.noAutostart = true; }};
// One object shared by the install, uninstall and repair lists, so its fill behaves the same for
// all three.
constexpr OptionRow kYes{"--yes", OptionValue::None,
                         [](CliOptions& o, const std::string&) { o.yes = true; }};
// --package and --prefix store the folder text exactly as typed.
constexpr OptionRow kPackage{"--package", OptionValue::Folder,
                             [](CliOptions& o, const std::string& v) { o.package = v; }};
constexpr OptionRow kPrefix{"--prefix", OptionValue::Folder,
                            [](CliOptions& o, const std::string& v) { o.prefix = v; }};
constexpr OptionRow kLog{"--log", OptionValue::File,
                         [](CliOptions& o, const std::string& v) { o.log = v; }};
// Only install's list points at this row.
constexpr OptionRow kProgress{"--progress", OptionValue::None,
                              [](CliOptions& o, const std::string&) { o.progress = true; }};
constexpr OptionRow kJson{"--json", OptionValue::None,
                          [](CliOptions& o, const std::string&) { o.json = true; }};
constexpr OptionRow kQuiet{"--quiet", OptionValue::None,
                           [](CliOptions& o, const std::string&) { o.quiet = true; }};
// Only uninstall's list points at this row, as it does for --no-backup.
constexpr OptionRow kFiles{"--files", OptionValue::None,
                           [](CliOptions& o, const std::string&) { o.files = true; }};
constexpr OptionRow kNoBackup{"--no-backup", OptionValue::None,
                              [](CliOptions& o, const std::string&) { o.noBackup = true; }};
// The install folder to look at or remove; install's --dir is the setting of the same name.
constexpr OptionRow kInstallFolder{
    "--dir", OptionValue::Text, [](CliOptions& o, const std::string& v) { o.installFolder = v; }};

// The refused --password row sits in install's list so the parser recognises it and throws its
// message; completion drops Refused rows, so it is never suggested. The settings options are not
// listed here, because takesSettings adds them.
constexpr const OptionRow* kInstallOptions[] = {
    &kKind,   &kPasswordFile, &kPasswordStdin, &kNoAutostart, &kYes,   &kPackage,
    &kPrefix, &kLog,          &kProgress,      &kJson,        &kQuiet, &kPassword};
// Here --dir fills installFolder, not the install-folder setting that install's settings options
// carry.
constexpr const OptionRow* kUninstallOptions[] = {&kYes,      &kPrefix, &kFiles, &kInstallFolder,
                                                  &kNoBackup, &kJson,   &kQuiet};
// The options that find an installation, and how the result is told.
constexpr const OptionRow* kFindingOptions[] = {&kPrefix, &kInstallFolder, &kJson, &kQuiet};
// manifest takes only the two output switches; its folder comes through takesFolder, not an option
// row.
constexpr const OptionRow* kManifestOptions[] = {&kJson, &kQuiet};
// repair shares the finding options of status and verify and adds --package, --log and --yes from
// install's rows.
constexpr const OptionRow* kRepairOptions[] = {&kPrefix, &kInstallFolder, &kPackage, &kLog,
                                               &kYes,    &kJson,          &kQuiet};

// The install help is split in two so installHelp can put the table-driven settings options
// between --kind and the rest.
constexpr const char kInstallHelpBeforeSettings[] =
    "install 的选项（未给出的设置取工作文件夹中 SF.txt 的默认值，其次取安装包文件夹中的 "
    "SF.txt，都没有时取窗口的默认值）:\n"
    "  --kind client|server   安装类型（必需）\n";

constexpr const char kInstallHelpAfterSettings[] =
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
    "\n";

// A fixed block, served through fixedHelp.
constexpr const char kUninstallHelp[] =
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
    "\n";

// A fixed block shared by no other command, served through fixedHelp.
constexpr const char kStatusHelp[] =
    "status 的选项:\n"
    "  --prefix DIR           驱动器目录\n"
    "  --dir DIR              要查看的安装文件夹，默认取自启动值所指的文件夹，没有时为\n"
    "                         c:\\NorvelFile\n"
    "  --json, --quiet        同 install\n";

// verify's block tells repair's options and statuses too.
constexpr const char kVerifyHelp[] =
    "verify 与 repair 的选项: --prefix DIR、--dir DIR 同 status；repair 另有 --package DIR、\n"
    "  --log FILE，--yes（不提问直接恢复；不给出时在终端上提问，没有终端则不恢复）\n"
    "verify 把数据库、UserInfo.txt、setupath.txt 和服务器的 SerFile 另列为数据文件，不算损坏。\n"
    "verify 的退出状态：0 与安装时相同，1 有不同，3 没有安装（或没有安装记录）。\n"
    "repair 的退出状态：0 已恢复（或无需恢复），1 未恢复或部分未恢复，3 没有安装，4 "
    "程序已经在运行。\n"
    "\n";

// Built at call time because settingOptionsHelp returns a std::string; the char arrays join it
// through std::string's operator+ overloads.
std::string installHelp() {
  return kInstallHelpBeforeSettings + settingOptionsHelp() + kInstallHelpAfterSettings;
}

// Turns a constexpr char array into a function matching CommandEntry::help. Each call returns a
// new std::string of the text, so no fixed help block needs its own hand-written function.
template <const char* text>
std::string fixedHelp() {
  return text;
}

// This order is the order commandTable returns, so it is the order of the help and the completion
// script. Designated initializers must follow the member order of CommandEntry, and fields left
// out keep its defaults. manifest and repair leave help null. Only install reads a password, takes
// settings and shows progress. status, verify and manifest take no lock.
constexpr CommandEntry kCommands[] = {
    {.word = "install",
     .usage = "install --kind client|server [选项]\n",
     .summary = "安装客户机或服务器软件",
     .help = installHelp,
     .options = kInstallOptions,
     .takesSettings = true,
     .check = checkInstallOptions,
     .body = runInstallCommand,
     .json = reportJson,
     .readsPassword = true,
     .takesLock = true,
     .showsProgress = true},
    {.word = "uninstall",
     .usage = "uninstall [--yes] [--prefix DIR] [--json] [--quiet]\n"
              "uninstall --files [--dir DIR] [--no-backup] [--yes] [--prefix DIR] [--json] "
              "[--quiet]\n",
     .summary = "卸载客户机软件的自启动项；加 --files 时卸载整个安装",
     .help = fixedHelp<kUninstallHelp>,
     .options = kUninstallOptions,
     .check = checkUninstallOptions,
     .body = runUninstallCommand,
     .json = reportJson,
     .takesLock = true},
    {.word = "status",
     .usage = "status [--prefix DIR] [--dir DIR] [--json] [--quiet]\n",
     .summary = "显示驱动器目录中的安装情况",
     .help = fixedHelp<kStatusHelp>,
     .options = kFindingOptions,
     .body = runStatusCommand,
     .json = reportJson},
    {.word = "manifest",
     .usage = "manifest [FOLDER]\n",
     .summary = "为安装包文件夹写出清单 norvel-manifest.txt（每个文件的路径、大小和 SHA-256）",
     .options = kManifestOptions,
     .takesFolder = true,
     .body = runManifestCommand},
    {.word = "verify",
     .usage = "verify [--prefix DIR] [--dir DIR] [--json] [--quiet]\n",
     .summary = "把安装与安装时记录的文件比较，列出已更改、缺少和多出的程序文件",
     .help = fixedHelp<kVerifyHelp>,
     .options = kFindingOptions,
     .body = runVerifyCommand,
     .json = verifyJson},
    {.word = "repair",
     .usage = "repair [--prefix DIR] [--dir DIR] [--package DIR] [--log FILE] [--yes] [--json] "
              "[--quiet]\n",
     .summary = "从安装包恢复已更改和缺少的程序文件，保留数据文件和设置",
     .options = kRepairOptions,
     .body = runRepairCommand,
     .json = repairJson,
     .takesLock = true},
};

}  // namespace

// The span covers the whole static array, so entries and pointers taken from it stay valid for the
// program's life.
std::span<const CommandEntry> commandTable() {
  return kCommands;
}

// A linear, exact, case-sensitive match on the word: "Install" or "--help" gives null.
const CommandEntry* findCommand(const std::string& word) {
  for (const CommandEntry& entry : kCommands)
    if (word == entry.word) return &entry;
  return nullptr;
}

}  // namespace norvel
