/*
 * Records failed steps for the run's summary and log; a step skipped later is charged to the
 * latest failure.
 */
#include "run/steps.h"

namespace norvel {

void StepRecorder::record(const std::string& stage, const std::string& action,
                          const std::string& reason) {
  failures_.push_back({stage, action, reason});
  log_.error("failed: " + stage + ": " + action + ": " + reason);
}

void StepRecorder::recordNotRun(const std::string& stage, const std::string& action) {
  log_.info("not run: " + stage + ": " + action);
  // Before any failure is recorded, a skipped step is only logged.
  if (!failures_.empty()) ++failures_.back().stepsNotRun;
}

}  // namespace norvel
