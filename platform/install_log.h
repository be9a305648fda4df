#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace norvel {

// The local time as the files of a run are named after it: "YYYYMMDD-HHMMSS".
std::string runTimestamp();

// The install log: UTF-8, one event a line, "YYYY-MM-DD HH:MM:SS LEVEL text". It never holds the
// administrator password: callers log what they show and start, and neither carries it.
class InstallLog {
 public:
  // Logs to memory only (tests).
  InstallLog() = default;
  // Opens (appends to) the file, creating its folder. Throws Failure when it cannot, when a link
  // stands at its name, or when its folder lies below one that another user may change.
  explicit InstallLog(const std::filesystem::path& file);
  ~InstallLog();
  InstallLog(const InstallLog&) = delete;
  InstallLog& operator=(const InstallLog&) = delete;

  // $XDG_STATE_HOME/norvel-setup/setup-YYYYMMDD-HHMMSS.log (XDG_STATE_HOME defaults to
  // ~/.local/state), for a run starting now.
  static std::filesystem::path defaultPath();

  void info(const std::string& text) { write("INFO", text); }
  void warning(const std::string& text) { write("WARN", text); }
  void error(const std::string& text) { write("ERROR", text); }

  const std::filesystem::path& path() const { return path_; }
  // Every line written so far, without the line end.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void write(const char* level, const std::string& text);

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace norvel
