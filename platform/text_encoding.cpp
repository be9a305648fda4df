/*
 * Converts text between UTF-8 and GBK through iconv, checks UTF-8 by converting it to itself, and
 * holds the program's ASCII-only case folding and blank trimming. Every check and conversion goes
 * through convert, which turns an iconv failure into a Failure naming the 1-based byte where the
 * input stopped.
 */
#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

#include "platform/failure.h"

namespace norvel {
namespace {

// GB18030 would accept every character; the installed programs read code page 936, so the
// strict GBK table decides what can be written.
constexpr const char kGbk[] = "GBK";
constexpr const char kUtf8[] = "UTF-8";

std::string convert(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw Failure("text conversion unavailable");
  std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);

  // The buffer starts at twice the input plus 16 bytes; on E2BIG it doubles and the loop resumes
  // where iconv stopped, since in, inLeft and done already record the progress.
  std::string out(text.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  size_t done = 0;
  while (inLeft > 0) {
    char* outPtr = out.data() + done;
    size_t outLeft = out.size() - done;
    size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    done = out.size() - outLeft;
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // For example, inLeft 2 of a 10-byte text gives offset 8, reported as byte 9.
    size_t offset = text.size() - inLeft;
    if (errno == EILSEQ) {
      throw Failure(std::string("character not representable at byte ") +
                    std::to_string(offset + 1));
    }
    // Any other errno lands here, chiefly EINVAL for a sequence cut off at the end of the input.
    throw Failure(std::string("incomplete character at byte ") + std::to_string(offset + 1));
  }
  out.resize(done);
  return out;
}

}  // namespace

bool isValidUtf8(const std::string& text) {
  try {
    convert(text, kUtf8, kUtf8);
    return true;
  } catch (const Failure&) {
    return false;
  }
}

std::string utf8ToGbk(const std::string& utf8) {
  // Reject malformed UTF-8 first: iconv would otherwise name a byte of the wrong encoding.
  if (!isValidUtf8(utf8)) throw Failure("text is not valid UTF-8");
  return convert(utf8, kGbk, kUtf8);
}

std::optional<std::string> firstCharacterOutsideGbk(const std::string& utf8) {
  constexpr const char kReplacementCharacter[] = "\xEF\xBF\xBD";
  size_t at = 0;
  while (at < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    // The length comes from the lead byte alone: 0xE4 gives 3, and a stray continuation byte gives
    // 2. substr shortens a length that runs past the end, so both cases fail the UTF-8 check
    // below.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::string character = utf8.substr(at, length);
    if (!isValidUtf8(character)) return kReplacementCharacter;
    try {
      // Each character is converted alone so that the first one GBK refuses is the one returned.
      convert(character, kGbk, kUtf8);
    } catch (const Failure&) {
      return character;
    }
    at += length;
  }
  return std::nullopt;
}

std::string gbkToUtf8(const std::string& gbk) {
  return convert(gbk, kUtf8, kGbk);
}

namespace {

constexpr const char kIdeographicSpace[] = "\xE3\x80\x80";  // U+3000

size_t leadingBlankLength(const std::string& text, size_t at) {
  if (text[at] == ' ' || text[at] == '\t') return 1;
  if (text.compare(at, 3, kIdeographicSpace) == 0) return 3;
  return 0;
}

size_t trailingBlankLength(const std::string& text, size_t end) {
  // trimSetting only calls this with end > begin, so end - 1 is in range.
  char last = text[end - 1];
  if (last == ' ' || last == '\t') return 1;
  if (end >= 3 && text.compare(end - 3, 3, kIdeographicSpace) == 0) return 3;
  return 0;
}

}  // namespace

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string text) {
  for (char& c : text) c = lowerAscii(c);
  return text;
}

std::string trimSetting(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  // For example, "\xE3\x80\x80 ab\t" (7 bytes): begin skips 3 then 1 to reach 4, end drops the tab
  // to 6, and the result is "ab".
  while (begin < end) {
    size_t n = leadingBlankLength(text, begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    size_t n = trailingBlankLength(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

}  // namespace norvel
