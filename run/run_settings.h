#pragma once

#include <array>
#include <string>

#include "run/setting_table.h"

namespace norvel {

// The kind of installation. "S" and "U" are only its written form (kindCode).
enum class InstallationKind { Server, Client };

// "S" for a server installation, "U" for a client installation.
const char* kindCode(InstallationKind kind);

// The start-at-login boxes, named by what they do.
enum class CheckBox { ServerStartAtLogin, ClientStartAtLogin };

// The state of a check box, by the original's values.
enum class CheckState : int { Cleared = 0, Checked = 1, Greyed = 2 };

// What a run installs: the kind, every setting's text as it was entered and the start-at-login
// boxes, taken once when the run starts. The window makes one from its controls, the command line
// from SF.txt and its options; a run reads nothing else of its front end.
class RunSettings {
 public:
  // The window's texts before anything is entered: each setting's default text from the table of
  // settings, the client kind, both start-at-login boxes checked.
  RunSettings();

  InstallationKind kind = InstallationKind::Client;

  // The text as entered, spaces and all.
  const std::string& text(SettingBox box) const { return texts_[index(box)]; }
  void setText(SettingBox box, std::string text) { texts_[index(box)] = std::move(text); }
  // The text trimmed as every stage trims it (trimSetting): spaces inside stay.
  std::string trimmed(SettingBox box) const;

  CheckState checkState(CheckBox box) const { return checks_[index(box)]; }
  void setCheckState(CheckBox box, CheckState state) { checks_[index(box)] = state; }
  // True when the box is checked (a greyed box starts nothing).
  bool isChecked(CheckBox box) const { return checkState(box) == CheckState::Checked; }

  bool isServer() const { return kind == InstallationKind::Server; }
  bool isClient() const { return kind == InstallationKind::Client; }

 private:
  template <class E>
  static std::size_t index(E e) {
    return static_cast<std::size_t>(e);
  }
  std::array<std::string, kSettingCount> texts_;
  std::array<CheckState, 2> checks_{CheckState::Checked, CheckState::Checked};
};

}  // namespace norvel
