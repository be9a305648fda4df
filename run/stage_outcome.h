#pragma once

#include <optional>

namespace norvel {

// How a run ended.
enum class RunResult {
  Completed,              // every stage ran and every step succeeded
  CompletedWithFailures,  // every stage ran; some steps failed (the summary was shown)
  Refused,                // a check refused the run before anything was touched
  Declined,               // the user answered No to a question
  PackageMissing,         // the kind's package folder is not there
  Stopped,                // a failed step after the folder was touched, before the copy, ended
                          // the run (after its message)
  RolledBack,             // steps failed before the new installation was put in place: the
                          // install folder was left as it was (after the summary)
  Ended,                  // the program was ended during the run
  Busy,                   // a run was already in progress; nothing was done
};

// What every stage gives the run: go on with the next stage, or stop the run here with its
// result (the stage has shown its own message).
struct StageOutcome {
  std::optional<RunResult> stopWith;

  static StageOutcome goOn() { return {}; }
  static StageOutcome stop(RunResult result) { return {result}; }
  bool stops() const { return stopWith.has_value(); }
};

}  // namespace norvel
