#pragma once

#include <optional>
#include <string>

namespace norvel {

// The one place where text crosses between the program's UTF-8 and code page 936 (GBK) of the
// files that the installed programs read. Both throw Failure when the text cannot be converted.
std::string utf8ToGbk(const std::string& utf8);
std::string gbkToUtf8(const std::string& gbk);
bool isValidUtf8(const std::string& text);

// The first character of a UTF-8 text that code page 936 cannot hold, as UTF-8; nothing when it
// holds them all. Bytes that are not UTF-8 give the replacement character U+FFFD.
std::optional<std::string> firstCharacterOutsideGbk(const std::string& utf8);

// The one case folding of the program: ASCII letters only, so that the bytes of other characters
// (UTF-8 or GBK) never change.
char lowerAscii(char c);
std::string lowerAscii(std::string text);

// The one trim of the program, for every setting box's text wherever it is read: ASCII spaces,
// tabs and the ideographic space U+3000 at both ends.
std::string trimSetting(const std::string& text);

}  // namespace norvel
