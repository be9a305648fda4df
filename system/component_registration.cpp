#include "system/component_registration.h"

namespace norvel {
namespace {

constexpr char kStage[] = "组件注册";
// In the order the controls are registered; each is in the root of the install folder.
constexpr const char* kControlFiles[] = {"\\MSDATGRD.OCX", "\\COMCTL32.OCX", "\\COMDLG32.OCX",
                                         "\\MCI32.OCX",    "\\MSCOMCTL.OCX", "\\MSWINSCK.OCX"};

}  // namespace

StageOutcome registerComponents(RunContext& run) {
  for (const char* controlFile : kControlFiles)
    run.startCommand(kStage, registrationCommand(run.InstallPath + controlFile),
                     WindowStyle::Hidden);
  return StageOutcome::goOn();
}

}  // namespace norvel
