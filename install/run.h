#pragma once

#include "platform/run_context.h"

namespace norvel {

// How a run ended.
enum class RunResult {
  Completed,              // every stage ran and every step succeeded
  CompletedWithFailures,  // every stage ran; some steps failed (the summary was shown)
  Refused,                // a check before the copy refused the settings or the folder
  Declined,               // the user answered No to a question
  PackageMissing,         // the kind's package folder is not there
  Stopped,                // a failed step before the copy ended the run (after its message)
  Ended,                  // the program was ended during the run
  Busy,                   // a run was already in progress; nothing was done
};

// The start button's handler: the whole installation run.
RunResult RunInstallation(Form& form, WindowValues& window, RunServices& services);

}  // namespace norvel
