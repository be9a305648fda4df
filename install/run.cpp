#include "install/run.h"

namespace norvel {

RunResult RunInstallation(Form&, WindowValues&, RunServices&) {
  return RunResult::Completed;
}

}  // namespace norvel
