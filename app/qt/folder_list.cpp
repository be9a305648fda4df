#include "app/qt/folder_list.h"

#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace norvel {

namespace {

constexpr int kIndentPixels = 8;

// Shifts every line right by its level, so the chain reads as a tree.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted = option;
    shifted.rect.adjust(index.data(FolderList::kIndentRole).toInt() * kIndentPixels, 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }
};

}  // namespace

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new IndentDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setIconSize(QSize(16, 16));
  // Every line has the same height and no line is scrolled sideways: the list measures one line,
  // not each of them, when it is filled or shown.
  setUniformItemSizes(true);
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { emit openRequested(row(item)); });
}

void FolderList::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
    emit openRequested(currentRow());
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace norvel
