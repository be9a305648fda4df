#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace norvel {

enum class TextBox { Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text8, Text9 };
enum class OptionButton { Option1, Option2 };
enum class CheckBox { Check1, Check2 };
enum class Button { Command1, Command2, Command3 };
enum class Group { Frame1, Frame3 };

// The window's controls as the handlers and the installation run see them. The Qt window is one
// implementation; MemoryForm (below) is another, for tests and the unattended mode.
class Form {
 public:
  virtual ~Form() = default;

  virtual std::string text(TextBox box) const = 0;
  virtual void setText(TextBox box, const std::string& text) = 0;
  // Puts the keyboard focus into the box, so the user can mend what a check refused.
  virtual void focusBox(TextBox box) = 0;

  virtual bool isSelected(OptionButton option) const = 0;
  // Selects the option (and so clears the other); runs no handler.
  virtual void select(OptionButton option) = 0;
  virtual bool isEnabled(OptionButton option) const = 0;
  virtual void setEnabled(OptionButton option, bool enabled) = 0;

  virtual bool isEnabled(Button button) const = 0;
  virtual void setEnabled(Button button, bool enabled) = 0;

  // 0 cleared, 1 checked, 2 greyed.
  virtual int checkState(CheckBox box) const = 0;
  virtual void setCheckState(CheckBox box, int state) = 0;

  virtual bool isVisible(Group group) const = 0;
  virtual void setVisible(Group group, bool visible) = 0;

  // Label9, the line under the buttons that names the file just handled.
  virtual std::string statusText() const = 0;
  virtual void setStatusText(const std::string& text) = 0;

  // ProgressBar1.
  virtual void setProgressMaximum(double value) = 0;
  virtual void setProgressMinimum(double value) = 0;
  virtual void setProgressValue(double value) = 0;
  virtual double progressValue() const = 0;
};

// The values the window holds for its whole life.
struct WindowValues {
  std::string InstallKind = "U";  // "S" server, "U" client
  std::int64_t FileTotal = 0;
  bool runInProgress = false;  // set while RunInstallation runs; handlers then do nothing
};

inline constexpr const char kKindServer[] = "S";
inline constexpr const char kKindClient[] = "U";

// The window's controls held in memory, with the window's initial texts and states.
class MemoryForm : public Form {
 public:
  MemoryForm();

  std::string text(TextBox box) const override { return texts_[index(box)]; }
  void setText(TextBox box, const std::string& text) override { texts_[index(box)] = text; }
  void focusBox(TextBox box) override { focused_ = box; }
  std::optional<TextBox> focusedBox() const { return focused_; }
  bool isSelected(OptionButton option) const override { return selected_ == option; }
  void select(OptionButton option) override { selected_ = option; }
  bool isEnabled(OptionButton option) const override { return optionEnabled_[index(option)]; }
  void setEnabled(OptionButton option, bool enabled) override {
    optionEnabled_[index(option)] = enabled;
  }
  bool isEnabled(Button button) const override { return buttonEnabled_[index(button)]; }
  void setEnabled(Button button, bool enabled) override { buttonEnabled_[index(button)] = enabled; }
  int checkState(CheckBox box) const override { return checks_[index(box)]; }
  void setCheckState(CheckBox box, int state) override { checks_[index(box)] = state; }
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
  std::string texts_[9];
  std::optional<TextBox> focused_;
  OptionButton selected_ = OptionButton::Option2;
  bool optionEnabled_[2] = {true, true};
  bool buttonEnabled_[3] = {true, true, true};
  int checks_[2] = {1, 1};
  bool visible_[2] = {false, true};
  std::string status_ = "-";
  double progressMax_ = 100, progressMin_ = 0, progressValue_ = 0;
};

// The initial texts of the setting boxes.
std::string defaultText(TextBox box);

}  // namespace norvel
