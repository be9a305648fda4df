#include "platform/system_reason.h"

#include <locale.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace norvel {
namespace {

// The locale objects are made once and never changed; a reason may be asked for on any thread.
// The character type goes with the messages: with the C character type the C library would give
// the Chinese texts as question marks.
locale_t chineseMessages() {
  static const locale_t locale =
      ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, kChineseLocale, static_cast<locale_t>(0));
  return locale;
}

// Where the Chinese locale is missing: the system's untranslated texts, the same on every machine.
locale_t untranslatedMessages() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

struct DatabaseReason {
  int resultCode;
  const char* text;
};

// The engine's result codes that stand for one cause, with their Chinese texts. Codes that
// stand for a file or disk failure use the errno behind them first.
constexpr DatabaseReason kDatabaseReasons[] = {
    {SQLITE_PERM, "没有访问数据库的权限"},
    {SQLITE_BUSY, "数据库正被其他程序使用"},
    {SQLITE_LOCKED, "数据库中的表已被锁定"},
    {SQLITE_READONLY, "数据库是只读的，不能写入"},
    {SQLITE_IOERR, "读写数据库文件时出错"},
    {SQLITE_CORRUPT, "数据库文件已损坏"},
    {SQLITE_FULL, "数据库或磁盘已满"},
    {SQLITE_CANTOPEN, "无法打开数据库文件"},
    {SQLITE_TOOBIG, "值太长"},
    {SQLITE_MISMATCH, "数据类型不符"},
    {SQLITE_NOTADB, "文件不是数据库"},
};

constexpr const char kRefusedByColumn[] = "该列不接受这个值";
constexpr const char kReasonLink[] = "符号连接";
constexpr const char kReasonMountPoint[] = "挂载点";
constexpr const char kReasonDiskFull[] = "磁盘已满";

bool isFileFailure(int primary) {
  return primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL;
}

}  // namespace

std::string systemErrorText(int errorNumber) {
  locale_t locale = chineseMessages();
  if (locale == static_cast<locale_t>(0)) locale = untranslatedMessages();
  if (locale == static_cast<locale_t>(0)) return "errno " + std::to_string(errorNumber);
  return ::strerror_l(errorNumber, locale);
}

std::string placeErrorText(int errorNumber) {
  switch (errorNumber) {
    case ELOOP:
      return kReasonLink;
    case EXDEV:
      return kReasonMountPoint;
    case ENOSPC:
      return kReasonDiskFull;
    default:
      return systemErrorText(errorNumber);
  }
}

std::string systemErrorText(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return systemErrorText(error.value());
  return error.message();
}

std::string databaseErrorText(int resultCode, int systemErrorNumber,
                              const std::string& engineMessage) {
  int primary = resultCode & 0xff;
  if (primary == SQLITE_NOMEM) return systemErrorText(ENOMEM);
  if (systemErrorNumber != 0 && isFileFailure(primary)) return systemErrorText(systemErrorNumber);
  // A refused value: the engine's message names the column and the rule, which the Chinese
  // text keeps.
  if (primary == SQLITE_CONSTRAINT)
    return std::string(kRefusedByColumn) + "（" + engineMessage + "）";
  for (const DatabaseReason& reason : kDatabaseReasons) {
    if (reason.resultCode == primary) return reason.text;
  }
  return engineMessage;
}

void keepSystemReasonsChinese() {
  ::unsetenv("LANGUAGE");
}

}  // namespace norvel
