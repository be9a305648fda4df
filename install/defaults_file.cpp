#include "install/defaults_file.h"

#include <system_error>

#include "platform/failure.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace norvel {

namespace {

constexpr const char kReasonMissing[] = "文件不存在。";
constexpr const char kReasonTooFewLines[] = "文件少于四行。";
constexpr const char kReasonUnreadable[] = "文件无法读取：";
constexpr const char kReasonNotOrdinary[] = "不是普通文件。";
constexpr const char kReasonTooLarge[] = "文件过大（超过 1 MB），不是安装包的设置文件。";
// The four settings take a few dozen bytes: a larger file is no defaults file, and reading a huge
// one whole would take memory for nothing.
constexpr std::uint64_t kDefaultsFileLimit = 1024 * 1024;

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
  if (lines.size() < 4) throw Failure(kReasonTooFewLines);
  return {lines[0], lines[1], lines[2], lines[3]};
}

void applyDefaults(Form& form, const Defaults& defaults) {
  form.setText(SettingBox::Organisation, defaults.organisation);
  form.setText(SettingBox::ServerAddress, defaults.serverAddress);
  form.setText(SettingBox::ServerIp, defaults.serverAddress);
  form.setText(SettingBox::FilePort, defaults.filePort);
  form.setText(SettingBox::ServerPort, defaults.messagePort);
  form.setText(SettingBox::MessagePort, defaults.messagePort);
}

}  // namespace norvel
