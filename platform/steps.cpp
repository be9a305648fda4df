/*
 * Records each failed step's stage, action and reason in order and logs it as an error.
 */
#include "platform/steps.h"

namespace norvel {

void StepRecorder::record(const std::string& stage, const std::string& action,
                          const std::string& reason) {
  failures_.push_back({stage, action, reason});
  log_.error("failed: " + stage + ": " + action + ": " + reason);
}

}  // namespace norvel
