#include "app/model/window_handlers.h"

#include "install/startup.h"

namespace norvel {
namespace {

void onOptionClick(Form& form, WindowValues& window, OptionButton option, InstallationKind kind) {
  if (window.runInProgress) {
    form.select(window.InstallKind == InstallationKind::Server ? OptionButton::Option1
                                                               : OptionButton::Option2);
    return;
  }
  if (form.isSelected(option)) enterKind(form, window, kind);
}

}  // namespace

void onOption1Click(Form& form, WindowValues& window) {
  onOptionClick(form, window, OptionButton::Option1, InstallationKind::Server);
}

void onOption2Click(Form& form, WindowValues& window) {
  onOptionClick(form, window, OptionButton::Option2, InstallationKind::Client);
}

}  // namespace norvel
