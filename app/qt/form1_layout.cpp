#include "app/qt/form1_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "app/qt/qt_versions.h"

namespace norvel {
namespace {

constexpr int kTwipsPerPixel = 15;

const QColor kOptionColour(255, 192, 255);
const QColor kServerGroupColour(224, 224, 224);
const QColor kNoticeColour(192, 64, 0);

QRect pixelRect(const ControlLayout& control) {
  auto pixels = [](int twips) {
    return static_cast<int>(std::lround(twips / double(kTwipsPerPixel)));
  };
  return QRect(pixels(control.left), pixels(control.top), pixels(control.width),
               pixels(control.height));
}

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

// Buttons fill with their button colour by default; the window colour leaves their marks as
// they are.
void fillBackground(QWidget* widget, const QColor& colour) {
  widget->setBackgroundRole(QPalette::Window);
  setColour(widget, QPalette::Window, colour);
  widget->setAutoFillBackground(true);
}

// The program's default font, whatever the window's: every property is marked as set, so none
// is taken from the window.
QFont programFont() {
  QFont font = QApplication::font();
  markEveryPropertySet(font);
  return font;
}

bool takesFocus(ControlKind kind) {
  return kind != ControlKind::Label && kind != ControlKind::Group && kind != ControlKind::Shape &&
         kind != ControlKind::ProgressBar;
}

}  // namespace

// Sizes are in points at 96 dots per inch, like the window's pixel layout. The outlines are not
// hinted: hinted, the Chinese font's first use had the font library's automatic hinter survey its
// whole character map (about a quarter of what the window's start-up does beyond a bare dialog),
// for text that looks the same at these sizes.
QFont windowFont(double points) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(static_cast<int>(std::lround(points * 96 / 72)));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QWidget* newControl(ControlKind kind, const char* text, QWidget* parent) {
  const QString shown = QString::fromUtf8(text);
  switch (kind) {
    case ControlKind::OptionButton:
      return new QRadioButton(shown, parent);
    case ControlKind::Shape: {
      auto* frame = new QFrame(parent);
      frame->setFrameStyle(QFrame::Box | QFrame::Plain);
      frame->setAttribute(Qt::WA_TransparentForMouseEvents);
      return frame;
    }
    case ControlKind::Label: {
      auto* label = new QLabel(shown, parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case ControlKind::DriveList:
      return new QComboBox(parent);
    case ControlKind::FolderList:
      return new QListWidget(parent);
    case ControlKind::Group:
      return new QGroupBox(shown, parent);
    case ControlKind::TextBox:
      return new QLineEdit(shown, parent);
    case ControlKind::Button:
      return new QPushButton(shown, parent);
    case ControlKind::CheckBox:
      return new QCheckBox(shown, parent);
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      return bar;
    }
  }
  return nullptr;
}

void lay(QWidget* widget, const ControlLayout& layout) {
  widget->setObjectName(QString::fromLatin1(layout.name));
  widget->setGeometry(pixelRect(layout));
  const unsigned style = layout.style;
  if (style & kOptionBackground) fillBackground(widget, kOptionColour);
  if (style & kServerGroupBackground) fillBackground(widget, kServerGroupColour);
  if (style & kOwnBackground) widget->setAutoFillBackground(true);
  if (style & kNoticeText) setColour(widget, QPalette::WindowText, kNoticeColour);
  // Every other control draws in the window's font, which it takes from the window.
  if (style & kLargerFont) widget->setFont(windowFont(10.5));
  if (style & kProgramFont) widget->setFont(programFont());
  if (style & kPassword) static_cast<QLineEdit*>(widget)->setEchoMode(QLineEdit::Password);
  if (style & kWrapped) static_cast<QLabel*>(widget)->setWordWrap(true);
  if (style & kDisabled) widget->setEnabled(false);
  // The outline lies under what it frames.
  if (layout.kind == ControlKind::Shape) widget->lower();
}

Form1Controls makeForm1Controls(QWidget* window,
                                const std::function<QWidget*(QWidget* parent)>& makeFolderList) {
  Form1Controls controls{};
  QWidget* serverGroup = nullptr;
  QWidget* clientGroup = nullptr;
  std::vector<std::pair<int, QWidget*>> focusOrder;
  for (std::size_t i = 0; i < kForm1ControlCount; ++i) {
    const ControlLayout& layout = kForm1Layout[i];
    QWidget* parent = layout.parent == ControlParent::ServerGroup   ? serverGroup
                      : layout.parent == ControlParent::ClientGroup ? clientGroup
                                                                    : window;
    QWidget* control = layout.kind == ControlKind::FolderList && makeFolderList
                           ? makeFolderList(parent)
                           : newControl(layout.kind, layout.text, parent);
    lay(control, layout);
    if (layout.kind == ControlKind::Group) {
      (std::string_view(layout.name) == kServerGroupName ? serverGroup : clientGroup) = control;
    }
    if (layout.tab != kNoTab && takesFocus(layout.kind))
      focusOrder.emplace_back(layout.tab, control);
    controls[i] = control;
  }
  std::sort(focusOrder.begin(), focusOrder.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < focusOrder.size(); ++i) {
    QWidget::setTabOrder(focusOrder[i - 1].second, focusOrder[i].second);
  }
  return controls;
}

}  // namespace norvel
