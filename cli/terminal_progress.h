#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "run/pacer.h"
#include "run/run_front_end.h"

namespace norvel {

// How far a copy has got, as the progress line shows it.
struct CopyFigures {
  std::int64_t filesDone = 0;
  std::int64_t filesTotal = 0;
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;
  double seconds = 0;  // since the copy began
};

// The copy's progress line: "复制文件 120/20011，35.2/379.0 MB，9%，12.3 MB/s，剩余 0:27". The
// percentage goes by bytes (by files for a package of empty files); the rate and the time left
// show "--" until there is a rate to go by.
std::string copyProgressText(const CopyFigures& figures);

// One line on standard error that shows how a run is going. On a terminal it is rewritten in
// place and cleared before any other line is printed; elsewhere (asked for with --progress) each
// update is a line of its own. At most ten updates a second.
class TerminalProgress {
 public:
  TerminalProgress(std::FILE* stream, bool terminal) : stream_(stream), terminal_(terminal) {}

  // Shows the line when the last update is a tenth of a second ago, or at once when forced.
  void show(const std::string& line, bool force = false);
  // Takes the line off the terminal, so that the next output starts on a clean line.
  void clear();

 private:
  std::FILE* stream_;
  bool terminal_;
  Pacer pace_{std::chrono::milliseconds(100)};
  bool showing_ = false;
  std::string last_;
};

// The unattended mode's front end: the run's progress bar, byte counts and status line drive the
// progress line when there is one; its messages and questions go to the console's message box,
// which prints them and answers. During the copy the line counts files and bytes; before and after
// it, it names the step the status line names (the Wine preparation, "注册控件 3/6").
class ConsoleFrontEnd : public RunFrontEnd {
 public:
  ConsoleFrontEnd(TerminalProgress* progress, MessageBox& messages)
      : progress_(progress), messages_(messages) {}

  void setStatusText(const std::string& text) override;
  void setProgressMaximum(double value) override;
  void setProgressMinimum(double value) override { minimum_ = value; }
  void setProgressValue(double value) override;
  void setCopiedBytes(std::uint64_t done, std::uint64_t total) override;
  // There is no box to put the focus in: the refusal's message names the setting to mend.
  void focusBox(SettingBox box) override { static_cast<void>(box); }
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override {
    return messages_.show(text, buttons, caption);
  }

 private:
  void showCopy(bool force);

  TerminalProgress* progress_;
  MessageBox& messages_;
  double minimum_ = 0, maximum_ = 0, value_ = 0;
  bool copying_ = false;
  Pacer::Clock::time_point copyStart_{};
  std::uint64_t bytesDone_ = 0;
  std::uint64_t bytesTotal_ = 0;
};

}  // namespace norvel
