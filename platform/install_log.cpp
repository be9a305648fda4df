#include "platform/install_log.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/failure.h"

namespace fs = std::filesystem;

namespace norvel {
namespace {

std::string timestamp(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

fs::path stateHome() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state == '/') return state;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".local" / "state";
}

}  // namespace

InstallLog::InstallLog(const fs::path& file) : path_(file) {
  std::error_code error;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
  file_ = std::fopen(file.c_str(), "ae");
  if (file_ == nullptr) throw PathFailure(file.string(), errno);
}

InstallLog::~InstallLog() {
  if (file_ != nullptr) std::fclose(file_);
}

fs::path InstallLog::defaultPath() {
  return stateHome() / "norvel-setup" / ("setup-" + timestamp("%Y%m%d-%H%M%S") + ".log");
}

void InstallLog::write(const char* level, const std::string& text) {
  std::string line = timestamp("%Y-%m-%d %H:%M:%S") + " " + level + " " + text;
  lines_.push_back(line);
  if (file_ != nullptr) {
    std::fputs((line + "\n").c_str(), file_);
    std::fflush(file_);
  }
}

}  // namespace norvel
