#include "system/component_registration.h"

#include <iterator>
#include <string>

namespace norvel {
namespace {

constexpr char kStage[] = "组件注册";
// The status line while the controls are registered: "注册控件 3/6".
constexpr char kRegistering[] = "注册控件 ";

}  // namespace

StageOutcome registerComponents(RunContext& run) {
  const size_t count = std::size(kControlFiles);
  for (size_t i = 0; i < count; ++i) {
    run.form.setStatusText(kRegistering + std::to_string(i + 1) + "/" + std::to_string(count));
    run.startCommand(kStage, registrationCommand(run.InstallPath + "\\" + kControlFiles[i]),
                     WindowStyle::Hidden);
  }
  return StageOutcome::goOn();
}

}  // namespace norvel
