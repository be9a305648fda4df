// The reference for the window's start-up: a dialog of the same size and caption that makes the
// window's controls from the window's own layout table, with the same texts and fonts, and does
// nothing else (no picture, no style of its own, no folder lists filled, no settings file, no
// handlers). What the window takes beyond it is the window's own work.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include "app/qt/form1_layout.h"
#include "run/setting_table.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QString::fromUtf8("Norvel文件传输系统安装程序"));
  dialog.setFixedSize(465, 338);
  dialog.setFont(norvel::windowFont());
  norvel::makeForm1Controls(&dialog);
  for (const norvel::SettingRow& row : norvel::kSettingRows) {
    dialog.findChild<QLineEdit*>(QString::fromLatin1(row.objectName))
        ->setText(QString::fromUtf8(row.defaultText));
  }
  dialog.findChild<QLabel*>(QStringLiteral("Label9"))->setText(QStringLiteral("-"));
  dialog.findChild<QWidget*>(QString::fromLatin1(norvel::kServerGroupName))->hide();
  dialog.show();
  return application.exec();
}
