#pragma once

#include <QListWidget>

namespace norvel {

// The folder list: one line per folder, indented by its level. A line is opened by a double click
// or by Enter; selecting it alone does nothing.
class FolderList : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kIndentRole = Qt::UserRole + 1;

  explicit FolderList(QWidget* parent = nullptr);

 signals:
  void openRequested(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace norvel
