#include "platform/stop_signals.h"

namespace norvel {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t caughtSignal = 0;

void noteSignal(int signal) {
  caughtSignal = signal;
}

}  // namespace

StopSignals::StopSignals() {
  caughtSignal = 0;
  struct sigaction noting {};
  noting.sa_handler = noteSignal;
  sigemptyset(&noting.sa_mask);
  // Interrupted system calls go on: the run looks at the note at its own points.
  noting.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &noting, &saved_[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &saved_[i], nullptr);
}

int stopSignalCaught() {
  return caughtSignal;
}

}  // namespace norvel
