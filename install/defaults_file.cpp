#include "install/defaults_file.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "platform/failure.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace norvel {

namespace {

constexpr const char kReasonMissing[] = "文件不存在。";
constexpr const char kReasonTooFewLines[] = "文件少于四行。";
static_assert(defaultsLineCount() == 4, "the refusal of a short file names the lines it needs");
constexpr const char kReasonUnreadable[] = "文件无法读取：";
constexpr const char kReasonNotOrdinary[] = "不是普通文件。";
constexpr const char kReasonTooLarge[] = "文件过大（超过 1 MB），不是安装包的设置文件。";
// The settings take a few dozen bytes: a larger file is no defaults file, and reading a huge
// one whole would take memory for nothing.
constexpr std::uint64_t kDefaultsFileLimit = 1024 * 1024;

// The boxes SF.txt fills, in the order they are filled (the table says from which line): a form
// that reacts to each change sees them in this order.
constexpr SettingBox kFillOrder[] = {
    SettingBox::Organisation, SettingBox::ServerCardAddress, SettingBox::ClientServerAddress,
    SettingBox::FilePort,     SettingBox::ClientServerPort,  SettingBox::MessagePort,
};

// kFillOrder names each box with a line of SF.txt once, and no other.
constexpr bool fillsEveryDefault() {
  std::size_t filled = 0;
  for (const SettingRow& row : kSettingRows) {
    if (row.defaultsLine == kNotInDefaults) continue;
    if (std::count(std::begin(kFillOrder), std::end(kFillOrder), row.box) != 1) return false;
    ++filled;
  }
  return filled == std::size(kFillOrder);
}
static_assert(fillsEveryDefault(), "kFillOrder must name every box SF.txt fills, once");

}  // namespace

Defaults readDefaultsFile(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) throw Failure(kReasonMissing);
  std::vector<std::string> lines;
  try {
    lines = decodeEditedTextLines(readOrdinaryFile(file, kDefaultsFileLimit));
  } catch (const NotOrdinaryFile&) {
    throw Failure(kReasonNotOrdinary);
  } catch (const FileTooLarge&) {
    throw Failure(kReasonTooLarge);
  } catch (const Failure& failure) {
    throw Failure(kReasonUnreadable + std::string(failure.what()));
  }
  if (lines.size() < defaultsLineCount()) throw Failure(kReasonTooFewLines);
  lines.resize(defaultsLineCount());
  return {lines};
}

namespace {

template <class Boxes>
void fillBoxes(Boxes& boxes, const Defaults& defaults) {
  for (SettingBox box : kFillOrder)
    boxes.setText(box, defaults.lines[settingRow(box).defaultsLine]);
}

}  // namespace

void applyDefaults(Form& form, const Defaults& defaults) {
  fillBoxes(form, defaults);
}

void applyDefaults(RunSettings& settings, const Defaults& defaults) {
  fillBoxes(settings, defaults);
}

}  // namespace norvel
