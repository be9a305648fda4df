#pragma once

#include <cstdint>
#include <string>

#include "run/message_box.h"
#include "run/setting_table.h"

namespace norvel {

// What a run tells or asks its front end while it goes: the progress bar, the status line and the
// bytes copied, where the focus goes after a refused setting, and its messages and questions (the
// closing message among them) through show(), the MessageBox part, which the stages that only ask
// take on its own. The window takes these on its own thread as they come; the unattended mode
// draws its progress line and prints the messages; tests keep them in memory. Every call comes
// from the run's thread; all but show() return at once, show() when the message is answered.
class RunFrontEnd : public MessageBox {
 public:
  // The status line under the buttons, which names the file just handled or the step under way.
  virtual void setStatusText(const std::string& text) = 0;

  // The progress bar.
  virtual void setProgressMaximum(double value) = 0;
  virtual void setProgressMinimum(double value) = 0;
  virtual void setProgressValue(double value) = 0;

  // The package's bytes copied so far and in all, told beside the bar during the copy. The window
  // shows files only; a front end that shows amounts and rates takes them here.
  virtual void setCopiedBytes(std::uint64_t done, std::uint64_t total) {
    static_cast<void>(done);
    static_cast<void>(total);
  }

  // Puts the keyboard focus into the box, so the user can mend what a check refused.
  virtual void focusBox(SettingBox box) = 0;
};

}  // namespace norvel
