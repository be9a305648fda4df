#pragma once

#include <string>
#include <vector>

#include "run/run_context.h"

namespace norvel {

// What a front end may report of a run beyond its result: the install folder it worked on (empty
// when the box gave none) and every step that failed, in order.
struct RunRecord {
  std::string installPath;
  std::vector<FailedStep> failures;
};

// How a run ended, in a few English words, as the log and the JSON result give it.
const char* resultName(RunResult result);

// The whole installation run, with the settings taken when it starts: what it shows and asks goes
// to the front end, and it works on the thread it is called on (the window calls it on a thread
// of its own). Fills the record when one is given.
RunResult RunInstallation(const RunSettings& settings, RunFrontEnd& frontEnd, RunServices& services,
                          RunRecord* record = nullptr);

}  // namespace norvel
