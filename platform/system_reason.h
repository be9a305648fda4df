#pragma once

#include <string>
#include <system_error>

namespace norvel {

// The Chinese locale the program relies on: for the system's reasons in Chinese, and for Wine,
// whose installed programs and GBK files need its code page (936).
inline constexpr char kChineseLocale[] = "zh_CN.UTF-8";

// The reasons the system gives for a failure, in Chinese whatever the user's language settings
// are: the window and its summary are Chinese, and so is the install log's reader. The C library's
// own translations are used (its zh_CN.UTF-8 locale and message catalogue); where the machine has
// neither, or the catalogue lacks the text, the system's own text stands as it is.

// The reason for an errno value, e.g. ENOENT gives "没有那个文件或目录".
std::string systemErrorText(int errorNumber);

// The reason for a failure met while walking beneath a folder or writing a stream, where the
// system's own words would mislead: a link met where no link is followed ("符号连接" for ELOOP),
// a mount point met where none is crossed ("挂载点" for EXDEV), a full disk ("磁盘已满" for
// ENOSPC); any other errno as systemErrorText gives it.
std::string placeErrorText(int errorNumber);

// The reason for an error code: errno values (the system and generic categories) as above, any
// other category with its own message.
std::string systemErrorText(const std::error_code& error);

// The reason for a failed database call: the errno behind it when the engine reports one for a
// file or disk failure, a Chinese text for the engine's known result codes, otherwise the engine's
// own message. resultCode may be an extended code.
std::string databaseErrorText(int resultCode, int systemErrorNumber,
                              const std::string& engineMessage);

// The C library takes the LANGUAGE variable over a locale's own language when it translates, so
// a desktop with LANGUAGE=en_US:en would get English reasons. Removes that variable from the
// process's environment; called once at program start, before any thread exists.
void keepSystemReasonsChinese();

}  // namespace norvel
