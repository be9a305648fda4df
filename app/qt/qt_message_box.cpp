/*
 * Shows a run's message as a modal QMessageBox over the window, with Chinese button labels. show
 * hands the work to showHere on the window's thread and gives back its answer to the calling
 * thread.
 */
#include "app/qt/qt_message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/qt/window_thread.h"

namespace norvel {

namespace {

constexpr const char kButtonOk[] = "确定";
constexpr const char kButtonYes[] = "是";
constexpr const char kButtonNo[] = "否";

}  // namespace

MessageAnswer QtMessageBox::show(const MessageText& text, MessageButtons buttons,
                                 const std::string& caption) {
  // The lambda writes the answer through a reference, so this relies on callOnWindowThread
  // finishing the call before it returns.
  MessageAnswer answer = MessageAnswer::Ok;
  callOnWindowThread([&] { answer = showHere(text, buttons, caption); });
  return answer;
}

MessageAnswer QtMessageBox::showHere(const MessageText& text, MessageButtons buttons,
                                     const std::string& caption) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text.shown()));
  box.setTextFormat(Qt::PlainText);
  // Critical for OkCritical, Warning for YesNoDefaultNo, and no icon for any other kind.
  box.setIcon(buttons == MessageButtons::OkCritical       ? QMessageBox::Critical
              : buttons == MessageButtons::YesNoDefaultNo ? QMessageBox::Warning
                                                          : QMessageBox::NoIcon);
  if (asksYesOrNo(buttons)) {
    QPushButton* yes = box.addButton(QString::fromUtf8(kButtonYes), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8(kButtonNo), QMessageBox::NoRole);
    // Only YesNoDefaultNo makes No the default; every other yes-or-no kind defaults to Yes.
    box.setDefaultButton(buttons == MessageButtons::YesNoDefaultNo ? no : yes);
    box.setEscapeButton(no);
    box.exec();
    // Any way out other than Yes, Escape included, answers No.
    return box.clickedButton() == yes ? MessageAnswer::Yes : MessageAnswer::No;
  }
  QPushButton* ok = box.addButton(QString::fromUtf8(kButtonOk), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  // With one button, Escape also answers Ok, so this branch always gives Ok.
  box.setEscapeButton(ok);
  box.exec();
  return MessageAnswer::Ok;
}

}  // namespace norvel
