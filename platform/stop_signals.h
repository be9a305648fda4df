#pragma once

#include <csignal>

namespace norvel {

// SIGTERM, SIGINT and SIGHUP while the object lives are noted instead of ending the process at
// once: the run then stops the program it waits for, ends its Wine session and completes its
// log, and the front end ends afterwards (stopSignalCaught says with which signal).
class StopSignals {
 public:
  StopSignals();
  // Puts back the dispositions the signals had.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction saved_[3];
};

// The stop signal noted since the last StopSignals was made, or 0.
int stopSignalCaught();

}  // namespace norvel
