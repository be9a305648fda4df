// The reference for the window's start-up: a bare Qt 6 dialog of the same size and caption.
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QString::fromUtf8("Norvel文件传输系统安装程序"));
  dialog.setFixedSize(465, 338);
  dialog.show();
  return application.exec();
}
