#pragma once

#include <QPointer>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "run/run_front_end.h"

class QObject;

namespace norvel {

// What a run on its own thread shows, handed to the window's thread as queued events: the run
// never waits for the window to draw, only for the answer to a message. Values that come faster
// than the window takes them are kept (the last of each) and handed over together in one event,
// so a copy of many small files posts few events; each value reaches the window in the order the
// run set it.
class QueuedFrontEnd : public RunFrontEnd {
 public:
  // shown: the window's own front end, which takes the values on the window's thread; window: the
  // object whose thread that is, and whose end drops what was not yet handed over.
  QueuedFrontEnd(RunFrontEnd& shown, QObject* window) : shown_(shown), window_(window) {}

  void setStatusText(const std::string& text) override;
  void setProgressMaximum(double value) override;
  void setProgressMinimum(double value) override;
  void setProgressValue(double value) override;
  void setCopiedBytes(std::uint64_t done, std::uint64_t total) override;
  void focusBox(SettingBox box) override;
  // Asks the window's front end on the window's thread, after what the run showed before, and
  // waits for the answer.
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override;

 private:
  // What was set since the window last took it.
  struct Waiting {
    std::optional<double> minimum, maximum, value;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> bytes;
    std::optional<std::string> status;
  };
  // Changes what waits, and posts the event that hands it over unless one is on its way.
  template <class Change>
  void change(Change&& apply);
  // On the window's thread: gives the window what waits.
  void handOver();

  RunFrontEnd& shown_;
  QPointer<QObject> window_;
  std::mutex lock_;
  Waiting waiting_;
  bool posted_ = false;
};

}  // namespace norvel
