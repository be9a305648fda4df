#pragma once

#include <QPointer>
#include <QWidget>

#include "run/message_box.h"

namespace norvel {

// Messages as modal dialogs: the caption as title, the buttons and icon of the code. Asked from
// a run on its own thread, the dialog is shown on the window's thread and the run waits for the
// answer.
class QtMessageBox : public MessageBox {
 public:
  explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override;

 private:
  MessageAnswer showHere(const MessageText& text, MessageButtons buttons,
                         const std::string& caption);

  QPointer<QWidget> parent_;
};

}  // namespace norvel
