#pragma once

#include <QPointer>
#include <QWidget>

#include "run/message_box.h"

namespace norvel {

// Messages as modal dialogs: the caption as title, the buttons and icon of the code.
class QtMessageBox : public MessageBox {
 public:
  explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
  MessageAnswer show(const MessageText& text, MessageButtons buttons,
                     const std::string& caption) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace norvel
