/*
 * Routes both kind-option clicks through one helper. During a run it puts the selection back on
 * `window.InstallKind`; otherwise it enters the clicked kind.
 */
#include "app/model/window_handlers.h"

#include "install/startup.h"

namespace norvel {
namespace {

void onOptionClick(Form& form, WindowValues& window, OptionButton option, InstallationKind kind) {
  if (window.runInProgress) {
    form.select(window.InstallKind == InstallationKind::Server ? OptionButton::ServerKind
                                                               : OptionButton::ClientKind);
    return;
  }
  // A click that leaves the option unselected changes nothing.
  if (form.isSelected(option)) enterKind(form, window, kind);
}

}  // namespace

void onServerOptionClick(Form& form, WindowValues& window) {
  onOptionClick(form, window, OptionButton::ServerKind, InstallationKind::Server);
}

void onClientOptionClick(Form& form, WindowValues& window) {
  onOptionClick(form, window, OptionButton::ClientKind, InstallationKind::Client);
}

}  // namespace norvel
