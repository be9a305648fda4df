#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run/run_front_end.h"
#include "run/run_settings.h"
#include "run/setting_table.h"

namespace norvel {

// The kind choices, the buttons and the two settings groups, named by what they do; the window's
// names for them stand in the window code alone.
enum class OptionButton { ServerKind, ClientKind };
enum class Button { Start, Close, Uninstall };
enum class Group { ServerSettings, ClientSettings };

// The controls of the window as start-up and the handlers see them, on the window's thread. The
// Qt window is one implementation; MemoryForm (below) is another, for tests. A run reads none of
// them: it takes a RunSettings made from them (takeSettings) and tells the window what it shows
// and asks through the RunFrontEnd the window is.
class Form : public RunFrontEnd {
 public:
  virtual std::string text(SettingBox box) const = 0;
  virtual void setText(SettingBox box, const std::string& text) = 0;

  virtual bool isSelected(OptionButton option) const = 0;
  // Selects the option (and so clears the other); runs no handler.
  virtual void select(OptionButton option) = 0;
  virtual bool isEnabled(OptionButton option) const = 0;
  virtual void setEnabled(OptionButton option, bool enabled) = 0;

  virtual bool isEnabled(Button button) const = 0;
  virtual void setEnabled(Button button, bool enabled) = 0;

  virtual CheckState checkState(CheckBox box) const = 0;
  virtual void setCheckState(CheckBox box, CheckState state) = 0;

  virtual bool isVisible(Group group) const = 0;
  virtual void setVisible(Group group, bool visible) = 0;

  // What the status line and the bar show now.
  virtual std::string statusText() const = 0;
  virtual double progressValue() const = 0;
};

// The values the window holds for its whole life.
struct WindowValues {
  InstallationKind InstallKind = InstallationKind::Client;
  bool runInProgress = false;  // set while a run or an uninstall goes on; handlers then do nothing
};

// What a run started now installs: the window's kind, the text of every setting box and the
// start-at-login boxes.
RunSettings takeSettings(const Form& form, const WindowValues& window);

// Puts every control into its state when the window is created: the one table of initial
// states, read by the Qt window and by MemoryForm alike. The client kind's option and group are
// the ones shown; both check boxes are checked; the status line shows "-"; the bar stands at 0 of
// 100.
void setInitialStates(Form& form);

// The window's controls held in memory, starting in the window's initial states. Its messages
// and questions go to the message box it is given, which shows or records them and answers.
class MemoryForm : public Form {
 public:
  explicit MemoryForm(MessageBox& messages) : messages_(&messages) { setInitialStates(*this); }

  // From now on the messages go to this message box.
  void answerWith(MessageBox& messages) { messages_ = &messages; }
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override {
    return messages_->show(text, buttons, caption);
  }

  std::string text(SettingBox box) const override { return texts_[index(box)]; }
  void setText(SettingBox box, const std::string& text) override { texts_[index(box)] = text; }
  void focusBox(SettingBox box) override { focused_ = box; }
  std::optional<SettingBox> focusedBox() const { return focused_; }
  bool isSelected(OptionButton option) const override { return selected_ == option; }
  void select(OptionButton option) override { selected_ = option; }
  bool isEnabled(OptionButton option) const override { return optionEnabled_[index(option)]; }
  void setEnabled(OptionButton option, bool enabled) override {
    optionEnabled_[index(option)] = enabled;
  }
  bool isEnabled(Button button) const override { return buttonEnabled_[index(button)]; }
  void setEnabled(Button button, bool enabled) override { buttonEnabled_[index(button)] = enabled; }
  CheckState checkState(CheckBox box) const override { return checks_[index(box)]; }
  void setCheckState(CheckBox box, CheckState state) override { checks_[index(box)] = state; }
  bool isVisible(Group group) const override { return visible_[index(group)]; }
  void setVisible(Group group, bool visible) override { visible_[index(group)] = visible; }
  std::string statusText() const override { return status_; }
  void setStatusText(const std::string& text) override { status_ = text; }
  void setProgressMaximum(double value) override { progressMax_ = value; }
  void setProgressMinimum(double value) override { progressMin_ = value; }
  void setProgressValue(double value) override { progressValue_ = value; }
  double progressValue() const override { return progressValue_; }
  double progressMaximum() const { return progressMax_; }
  double progressMinimum() const { return progressMin_; }

 private:
  template <class E>
  static int index(E e) {
    return static_cast<int>(e);
  }
  MessageBox* messages_;
  std::string texts_[kSettingCount];
  std::optional<SettingBox> focused_;
  OptionButton selected_ = OptionButton::ClientKind;
  bool optionEnabled_[2] = {};
  bool buttonEnabled_[3] = {};
  CheckState checks_[2] = {};
  bool visible_[2] = {};
  std::string status_;
  double progressMax_ = 0, progressMin_ = 0, progressValue_ = 0;
};

}  // namespace norvel
