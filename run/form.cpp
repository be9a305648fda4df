/*
 * Puts a form's controls into the window's starting state from one constant table, and reads a
 * run's settings back from a form. setInitialStates writes each box's default text, then the
 * selection, enabled flags, check states, group visibility, status line and bar limits.
 * takeSettings copies the window's kind, every box's text and both start-at-login states into a
 * fresh RunSettings.
 */
#include "run/form.h"

namespace norvel {
namespace {

// The arrays are indexed by the enums' values: optionEnabled by OptionButton, buttonEnabled by
// Button, checks by CheckBox.
struct InitialStates {
  OptionButton selected;
  bool optionEnabled[2];
  bool buttonEnabled[3];
  CheckState checks[2];
  bool groupVisible[2];  // the server settings, the client settings
  const char* status;
  double progressMaximum, progressMinimum, progressValue;
};

constexpr InitialStates kInitialStates{
    OptionButton::ClientKind,
    {true, true},
    {true, true, true},
    {CheckState::Checked, CheckState::Checked},
    {false, true},
    "-",
    100,
    0,
    0,
};

}  // namespace

RunSettings takeSettings(const Form& form, const WindowValues& window) {
  RunSettings settings;
  // The kind comes from WindowValues, not from the option selected on the form.
  settings.kind = window.InstallKind;
  for (const SettingRow& row : kSettingRows) settings.setText(row.box, form.text(row.box));
  for (CheckBox box : {CheckBox::ServerStartAtLogin, CheckBox::ClientStartAtLogin})
    settings.setCheckState(box, form.checkState(box));
  return settings;
}

void setInitialStates(Form& form) {
  const InitialStates& initial = kInitialStates;
  for (const SettingRow& row : kSettingRows) form.setText(row.box, row.defaultText);
  form.select(initial.selected);
  for (int option = 0; option < 2; ++option) {
    // The casts rely on each enum counting from 0; the bounds 2 and 3 equal the array sizes.
    form.setEnabled(static_cast<OptionButton>(option), initial.optionEnabled[option]);
  }
  for (int button = 0; button < 3; ++button) {
    form.setEnabled(static_cast<Button>(button), initial.buttonEnabled[button]);
  }
  for (int check = 0; check < 2; ++check) {
    form.setCheckState(static_cast<CheckBox>(check), initial.checks[check]);
  }
  // groupVisible is not cast from Group, so its order is fixed here: server first, then client.
  form.setVisible(Group::ServerSettings, initial.groupVisible[0]);
  form.setVisible(Group::ClientSettings, initial.groupVisible[1]);
  form.setStatusText(initial.status);
  form.setProgressMaximum(initial.progressMaximum);
  form.setProgressMinimum(initial.progressMinimum);
  form.setProgressValue(initial.progressValue);
}

}  // namespace norvel
