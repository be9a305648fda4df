#include "app/qt/qt_message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace norvel {

namespace {

constexpr const char kButtonOk[] = "确定";
constexpr const char kButtonYes[] = "是";
constexpr const char kButtonNo[] = "否";

}  // namespace

int QtMessageBox::show(const MessageText& text, int buttons, const std::string& caption) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text.shown()));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(buttons == kOkCritical ? QMessageBox::Critical : QMessageBox::NoIcon);
  if (buttons == kYesNo) {
    QPushButton* yes = box.addButton(QString::fromUtf8(kButtonYes), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8(kButtonNo), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? kAnswerYes : kAnswerNo;
  }
  QPushButton* ok = box.addButton(QString::fromUtf8(kButtonOk), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
  return kAnswerOk;
}

}  // namespace norvel
