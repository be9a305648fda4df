#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace norvel {

// The setting boxes, named by what they hold, in the order the checks and the help go through
// them (the table below gives each one's window name).
enum class SettingBox {
  InstallFolder,
  Organisation,
  ServerCardAddress,  // the server's own network card, as the users are told it
  FilePort,
  MessagePort,  // the server's message and connection port
  AdministratorName,
  Password,             // the administrator's
  ClientServerAddress,  // the server a client connects to
  ClientServerPort,     // the port a client connects to
};

// Which installation a setting belongs to.
enum class SettingKind { Server, Client, Both };

// What a stored file or database needs of a box's text, beyond holding no control character.
enum class Storage {
  Plain,       // written into a database only
  GbkText,     // written into a code-page-936 text file: every character must exist there
  PortNumber,  // a whole number from 1 to 65535
};

// One setting, whole: where the window shows it, how the command line and SF.txt give it, what
// the checks ask of it and where the run stores it. Every part of the program that handles
// settings reads this table; a new setting is a new box above and a new row below.
struct SettingRow {
  SettingBox box;
  SettingKind kind;
  const char* objectName;  // the window's name of the box
  // The command-line option and the name of its value in the help, or null where the value
  // comes another way (the password, which is never typed on a command line).
  const char* option;
  const char* valueName;
  const char* description;  // the option's line in the help, before the kind
  const char* defaultText;  // the box's text when the window opens
  int defaultsLine;         // the line of SF.txt that fills the box (from 0), or kNotInDefaults
  // The message when the box is left empty, or null where an empty box is no refusal here.
  const char* missingMessage;
  bool isAddress;  // must hold a full stop: a dotted IP address
  Storage storage;
  // The columns the value goes into, or kNoColumn: in the client database's IP table, and in the
  // server database's station (userID), administrator account (username) and unit name
  // (unitName) tables. The station table takes an address in four columns from the one named.
  int clientDatabaseColumn;
  int stationColumn;
  int accountColumn;
  int unitNameColumn;
};

inline constexpr int kNotInDefaults = -1;
inline constexpr int kNoColumn = 0;

inline constexpr SettingRow kSettingRows[] = {
    {.box = SettingBox::InstallFolder,
     .kind = SettingKind::Both,
     .objectName = "Text1",
     .option = "--dir",
     .valueName = "DIR",
     .description = "安装文件夹，例如 c:\\NorvelFile",
     .defaultText = "c:\\NorvelFile",
     .defaultsLine = kNotInDefaults,
     .missingMessage = nullptr,  // readInstallPath refuses an empty folder first
     .isAddress = false,
     .storage = Storage::GbkText,
     .clientDatabaseColumn = 4,
     .stationColumn = kNoColumn,
     .accountColumn = kNoColumn,
     .unitNameColumn = kNoColumn},
    {.box = SettingBox::Organisation,
     .kind = SettingKind::Server,
     .objectName = "Text2",
     .option = "--org",
     .valueName = "TEXT",
     .description = "使用单位名称",
     .defaultText = "",
     .defaultsLine = 0,
     .missingMessage = "请输入使用单位名称。",
     .isAddress = false,
     .storage = Storage::GbkText,
     .clientDatabaseColumn = kNoColumn,
     .stationColumn = 1,
     .accountColumn = 2,
     .unitNameColumn = 1},
    {.box = SettingBox::ServerCardAddress,
     .kind = SettingKind::Server,
     .objectName = "Text4",
     .option = "--ip",
     .valueName = "ADDR",
     .description = "服务网卡的IP地址",
     .defaultText = "",
     .defaultsLine = 1,
     .missingMessage = "请输入服务网卡的IP地址。",
     .isAddress = true,
     .storage = Storage::Plain,
     .clientDatabaseColumn = kNoColumn,
     .stationColumn = 4,
     .accountColumn = kNoColumn,
     .unitNameColumn = kNoColumn},
    {.box = SettingBox::FilePort,
     .kind = SettingKind::Server,
     .objectName = "Text3",
     .option = "--file-port",
     .valueName = "PORT",
     .description = "文件服务端口",
     .defaultText = "30050",
     .defaultsLine = 2,
     .missingMessage = "请输入文件服务端口的端口号。",
     .isAddress = false,
     .storage = Storage::PortNumber,
     .clientDatabaseColumn = kNoColumn,
     .stationColumn = 3,
     .accountColumn = kNoColumn,
     .unitNameColumn = kNoColumn},
    {.box = SettingBox::MessagePort,
     .kind = SettingKind::Server,
     .objectName = "Text5",
     .option = "--msg-port",
     .valueName = "PORT",
     .description = "消息服务端口",
     .defaultText = "20080",
     .defaultsLine = 3,
     .missingMessage = "请输入消息服务端口的端口号。",
     .isAddress = false,
     .storage = Storage::PortNumber,
     .clientDatabaseColumn = kNoColumn,
     .stationColumn = 2,
     .accountColumn = kNoColumn,
     .unitNameColumn = kNoColumn},
    {.box = SettingBox::AdministratorName,
     .kind = SettingKind::Server,
     .objectName = "Text6",
     .option = "--admin",
     .valueName = "NAME",
     .description = "系统管理员的真实姓名",
     .defaultText = "",
     .defaultsLine = kNotInDefaults,
     .missingMessage = "请输入系统管理员的真实姓名。",
     .isAddress = false,
     .storage = Storage::GbkText,
     .clientDatabaseColumn = kNoColumn,
     .stationColumn = kNoColumn,
     .accountColumn = 1,
     .unitNameColumn = kNoColumn},
    {.box = SettingBox::Password,
     .kind = SettingKind::Server,
     .objectName = "Text7",
     .option = nullptr,
     .valueName = nullptr,
     .description = nullptr,
     .defaultText = "",
     .defaultsLine = kNotInDefaults,
     .missingMessage = "请输入系统管理员的密码。",
     .isAddress = false,
     .storage = Storage::Plain,
     .clientDatabaseColumn = kNoColumn,
     .stationColumn = kNoColumn,
     .accountColumn = 6,
     .unitNameColumn = kNoColumn},
    {.box = SettingBox::ClientServerAddress,
     .kind = SettingKind::Client,
     .objectName = "Text8",
     .option = "--server-ip",
     .valueName = "ADDR",
     .description = "服务器IP地址",
     .defaultText = "",
     .defaultsLine = 1,
     .missingMessage = "请输入服务器IP地址。",
     .isAddress = true,
     .storage = Storage::Plain,
     .clientDatabaseColumn = 1,
     .stationColumn = kNoColumn,
     .accountColumn = kNoColumn,
     .unitNameColumn = kNoColumn},
    {.box = SettingBox::ClientServerPort,
     .kind = SettingKind::Client,
     .objectName = "Text9",
     .option = "--server-port",
     .valueName = "PORT",
     .description = "服务端口",
     .defaultText = "20080",
     .defaultsLine = 3,
     .missingMessage = "请输入服务端口的端口号。",
     .isAddress = false,
     .storage = Storage::PortNumber,
     .clientDatabaseColumn = 2,
     .stationColumn = kNoColumn,
     .accountColumn = kNoColumn,
     .unitNameColumn = kNoColumn},
};

inline constexpr std::size_t kSettingCount = std::size(kSettingRows);

// Where a table takes a setting: a member of SettingRow such as &SettingRow::stationColumn.
using SettingColumn = int SettingRow::*;

// No two settings go into one column of a table, nor a setting into a column the table's stage
// fills itself (isFixed). The station table's address takes four columns.
constexpr bool settingColumnsOwn(SettingColumn column, bool (*isFixed)(int)) {
  for (const SettingRow& setting : kSettingRows) {
    const int first = setting.*column;
    if (first == kNoColumn) continue;
    const int last = column == &SettingRow::stationColumn && setting.isAddress ? first + 3 : first;
    for (int taken = first; taken <= last; ++taken) {
      if (isFixed(taken)) return false;
      for (const SettingRow& other : kSettingRows)
        if (&other != &setting && other.*column == taken) return false;
    }
  }
  return true;
}

// Each row stands at its box's place, so a box finds its row by its value.
constexpr bool rowsInBoxOrder() {
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    if (static_cast<std::size_t>(kSettingRows[i].box) != i) return false;
  }
  return true;
}
static_assert(rowsInBoxOrder(), "kSettingRows must list the boxes in the order of SettingBox");

constexpr const SettingRow& settingRow(SettingBox box) {
  return kSettingRows[static_cast<std::size_t>(box)];
}

// Whether an installation of the kind asks for the setting.
constexpr bool belongsTo(const SettingRow& row, bool server) {
  return row.kind == SettingKind::Both || (row.kind == SettingKind::Server) == server;
}

// The rows an installation of the kind asks for, in the table's order.
std::vector<SettingRow> settingsOf(bool server);

// The number of lines SF.txt must have to fill every box it fills.
constexpr std::size_t defaultsLineCount() {
  std::size_t count = 0;
  for (const SettingRow& row : kSettingRows) {
    if (row.defaultsLine != kNotInDefaults)
      count = std::max(count, static_cast<std::size_t>(row.defaultsLine) + 1);
  }
  return count;
}

// The window's name of a box ("Text1" …).
const char* settingBoxName(SettingBox box);

// The initial text of a setting box.
std::string defaultText(SettingBox box);

}  // namespace norvel
