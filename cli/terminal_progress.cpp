/*
 * Draws install progress as one status line. ConsoleFrontEnd receives the installer's progress
 * calls and turns file and byte counts into a line with files, megabytes, percent, rate and time
 * left. TerminalProgress rewrites that line in place on a terminal, or prints it as a new line
 * elsewhere. setProgressMaximum starts the copy phase, and the status text arriving once the value
 * has reached the maximum ends it. Repeated lines, and lines that come sooner than the pacer
 * allows, are skipped unless forced.
 */
#include "cli/terminal_progress.h"

#include <cmath>
#include <cstdio>

namespace norvel {
namespace {

constexpr const char kCopying[] = "复制文件 ";
constexpr const char kSeparator[] = "，";
constexpr const char kTimeLeft[] = "剩余 ";
constexpr const char kUnknown[] = "--";
// Back to the line's start, and the rest of the line erased.
constexpr const char kLineStart[] = "\r";
constexpr const char kEraseToEnd[] = "\033[K";
constexpr double kMegabyte = 1024.0 * 1024.0;
// Less time than this gives no rate worth showing.
constexpr double kShortestMeasure = 0.2;

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / kMegabyte);
  return text;
}

// Rounds to whole seconds; e.g. 3725 s gives 1:02:05 and 125 s gives 2:05.
std::string duration(double seconds) {
  const long long whole = std::llround(seconds);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

// The fraction uses bytes, falls back to files when no bytes are counted, and is 1 when neither
// is; e.g. 999 of 1000 bytes floors to 99.
int percentOf(const CopyFigures& figures) {
  double part = 1;
  if (figures.bytesTotal > 0) {
    part = static_cast<double>(figures.bytesDone) / static_cast<double>(figures.bytesTotal);
  } else if (figures.filesTotal > 0) {
    part = static_cast<double>(figures.filesDone) / static_cast<double>(figures.filesTotal);
  }
  // 100 % only when everything is there, never by rounding.
  const bool complete =
      figures.filesDone >= figures.filesTotal && figures.bytesDone >= figures.bytesTotal;
  const int percent = static_cast<int>(std::floor(part * 100));
  return complete ? 100 : std::min(percent, 99);
}

}  // namespace

std::string copyProgressText(const CopyFigures& figures) {
  std::string text = kCopying + std::to_string(figures.filesDone) + "/" +
                     std::to_string(figures.filesTotal) + kSeparator +
                     megabytes(figures.bytesDone) + "/" + megabytes(figures.bytesTotal) + " MB" +
                     kSeparator + std::to_string(percentOf(figures)) + "%" + kSeparator;
  // The rate is the bytes so far over the seconds since the copy started; under 0.2 s, or with no
  // bytes yet, both the rate and the time left show as dashes.
  const double rate = figures.seconds >= kShortestMeasure
                          ? static_cast<double>(figures.bytesDone) / figures.seconds
                          : 0;
  if (rate <= 0) return text + kUnknown + " MB/s" + kSeparator + kTimeLeft + kUnknown;
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%.1f MB/s", rate / kMegabyte);
  // Assumes the average rate holds, e.g. 50 MB left at 10 MB/s gives 0:05.
  const std::uint64_t left =
      figures.bytesTotal > figures.bytesDone ? figures.bytesTotal - figures.bytesDone : 0;
  return text + rateText + kSeparator + kTimeLeft + duration(static_cast<double>(left) / rate);
}

void TerminalProgress::show(const std::string& line, bool force) {
  // Off a terminal showing_ stays false, so a repeated line can be printed again once the pacer
  // allows.
  if (line == last_ && showing_) return;
  const auto now = Pacer::Clock::now();
  if (!force && !pace_.due(now)) return;
  pace_.mark(now);
  last_ = line;
  if (terminal_) {
    std::fputs((kLineStart + line + kEraseToEnd).c_str(), stream_);
    showing_ = true;
  } else {
    std::fputs((line + "\n").c_str(), stream_);
  }
  std::fflush(stream_);
}

void TerminalProgress::clear() {
  if (!showing_) return;
  std::fputs((std::string(kLineStart) + kEraseToEnd).c_str(), stream_);
  std::fflush(stream_);
  showing_ = false;
  last_.clear();
}

void ConsoleFrontEnd::setProgressMaximum(double value) {
  maximum_ = value;
  copying_ = true;
  copyStart_ = Pacer::Clock::now();
}

void ConsoleFrontEnd::setProgressValue(double value) {
  value_ = value;
  if (!copying_) return;
  // The last file's line is always shown: the line ends at 100 %.
  showCopy(value_ >= maximum_);
}

void ConsoleFrontEnd::setCopiedBytes(std::uint64_t done, std::uint64_t total) {
  bytesDone_ = done;
  bytesTotal_ = total;
  if (copying_) showCopy(false);
}

void ConsoleFrontEnd::setStatusText(const std::string& text) {
  // During the copy the status line names each file copied; the count says more. The name of
  // the last file ends the copy.
  if (copying_) {
    // Earlier status texts are dropped; only one arriving at or past the maximum ends the copy
    // phase.
    if (value_ >= maximum_) copying_ = false;
    return;
  }
  if (progress_ != nullptr) progress_->show(text);
}

void ConsoleFrontEnd::showCopy(bool force) {
  if (progress_ == nullptr) return;
  CopyFigures figures;
  // Counts are offsets from minimum_, e.g. a value of 7 with minimum 2 and maximum 12 gives 5 of
  // 10 files.
  figures.filesDone = static_cast<std::int64_t>(value_ - minimum_);
  figures.filesTotal = static_cast<std::int64_t>(maximum_ - minimum_);
  figures.bytesDone = bytesDone_;
  figures.bytesTotal = bytesTotal_;
  figures.seconds = std::chrono::duration<double>(Pacer::Clock::now() - copyStart_).count();
  progress_->show(copyProgressText(figures), force);
}

}  // namespace norvel
