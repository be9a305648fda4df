#include "app/qt/qt_message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace norvel {

namespace {

constexpr const char kButtonOk[] = "确定";
constexpr const char kButtonYes[] = "是";
constexpr const char kButtonNo[] = "否";

}  // namespace

int QtMessageBox::show(const std::string& text, int buttons, const std::string& caption) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(hasCriticalIcon(buttons)  ? QMessageBox::Critical
              : hasWarningIcon(buttons) ? QMessageBox::Warning
                                        : QMessageBox::NoIcon);
  if (asksYesOrNo(buttons)) {
    QPushButton* yes = box.addButton(QString::fromUtf8(kButtonYes), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8(kButtonNo), QMessageBox::NoRole);
    box.setDefaultButton(secondButtonIsDefault(buttons) ? no : yes);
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
