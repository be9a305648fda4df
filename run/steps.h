#pragma once

#include <cerrno>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/install_log.h"

namespace norvel {

// One step of the run that failed, with the system's reason.
struct FailedStep {
  std::string stage;
  std::string action;
  std::string reason;
  // The later steps of its stage that could not run because this one failed.
  std::size_t stepsNotRun = 0;
};

// The run's error policy in one place: a step that fails is recorded (and logged) and the run
// goes on with the step after it. The run's end reads the record for its summary.
class StepRecorder {
 public:
  explicit StepRecorder(InstallLog& log) : log_(log) {}

  // Runs one named step. Returns true when it succeeded; on a Failure (or any other exception
  // but the program's end, ProgramEnding, which is none of std::exception's) records it and
  // returns false.
  template <class Step>
  bool run(const std::string& stage, const std::string& action, Step&& step) {
    try {
      std::forward<Step>(step)();
      return true;
    } catch (const std::bad_alloc&) {
      record(stage, action, systemErrorText(ENOMEM));
    } catch (const std::exception& failure) {
      record(stage, action, failure.what());
    }
    return false;
  }

  // Records a failure found without an exception.
  void record(const std::string& stage, const std::string& action, const std::string& reason);

  // Records a step left out because an earlier failure of its stage (the last one recorded) left
  // it nothing to work on: the log names it, and that failure counts it.
  void recordNotRun(const std::string& stage, const std::string& action);

  const std::vector<FailedStep>& failures() const { return failures_; }

 private:
  InstallLog& log_;
  std::vector<FailedStep> failures_;
};

}  // namespace norvel
