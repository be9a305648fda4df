#pragma once

#include <QFont>
#include <QRect>
#include <array>
#include <cstddef>
#include <functional>
#include <iterator>

class QWidget;

namespace norvel {

// The kinds of control the window is made of.
enum class ControlKind {
  OptionButton,
  Shape,  // a rectangle outline
  Label,
  DriveList,
  FolderList,
  Group,
  TextBox,
  Button,
  CheckBox,
  ProgressBar,
};

// Where a control sits: on the window, or in one of the two settings groups (placed relative to
// the group's top-left corner).
enum class ControlParent { Window, ServerGroup, ClientGroup };

// How a control looks besides its place and text, as flags.
enum ControlStyle : unsigned {
  kPlain = 0,
  kOptionBackground = 1u << 0,       // filled light pink
  kServerGroupBackground = 1u << 1,  // filled light grey
  kOwnBackground = 1u << 2,          // filled in the window's colour, over the picture
  kNoticeText = 1u << 3,             // text in the notice colour
  kLargerFont = 1u << 4,             // Tahoma 10.5 points, the window's other controls 9
  kProgramFont = 1u << 5,            // the program's default font, none of the window's
  kPassword = 1u << 6,               // shows "*" for every character
  kWrapped = 1u << 7,                // text over more than one line
  kDisabled = 1u << 8,               // the user cannot change it
};

// The groups that hold the server's and the client's settings.
inline constexpr char kServerGroupName[] = "Frame1";
inline constexpr char kClientGroupName[] = "Frame3";

// No place in the keyboard order: the control never takes the focus.
inline constexpr int kNoTab = -1;

// One control of the window as it is laid out: its name (the original's, kept as the Qt object
// name), kind, parent, place in twips (left, top, width, height; 15 twips make a pixel), text
// when the window opens, look, and place in the keyboard order (0 first).
struct ControlLayout {
  const char* name;
  ControlKind kind;
  ControlParent parent;
  int left, top, width, height;
  const char* text;
  unsigned style;
  int tab;
};

// Every control, in the order they are made: a group before the controls inside it, and the
// rectangle outline before what it frames.
inline constexpr ControlLayout kForm1Layout[] = {
    {"Option1", ControlKind::OptionButton, ControlParent::Window, 2040, 900, 1335, 255,
     "服务器安装", kOptionBackground, 32},
    {"Option2", ControlKind::OptionButton, ControlParent::Window, 4440, 900, 1335, 255,
     "用户端安装", kOptionBackground, 31},
    {"Shape1", ControlKind::Shape, ControlParent::Window, 1080, 840, 5655, 375, "", kPlain, kNoTab},
    {"Label3", ControlKind::Label, ControlParent::Window, 240, 1360, 1335, 255, "选择安装路径",
     kPlain, 5},
    {"Drive1", ControlKind::DriveList, ControlParent::Window, 240, 1600, 2535, 375, "", kLargerFont,
     1},
    {"Dir1", ControlKind::FolderList, ControlParent::Window, 240, 1960, 2535, 2010, "", kPlain, 2},
    {"Frame1", ControlKind::Group, ControlParent::Window, 3000, 1320, 3735, 2895, "服务器安装设置",
     kServerGroupBackground, 6},
    {"Label2", ControlKind::Label, ControlParent::ServerGroup, 240, 360, 855, 255, "使用单位",
     kPlain, 10},
    {"Text2", ControlKind::TextBox, ControlParent::ServerGroup, 1080, 315, 2295, 270, "", kPlain,
     8},
    {"Label5", ControlKind::Label, ControlParent::ServerGroup, 240, 792, 855, 255, "网卡IP", kPlain,
     12},
    {"Text4", ControlKind::TextBox, ControlParent::ServerGroup, 1080, 747, 1455, 270, "", kPlain,
     11},
    {"Label12", ControlKind::Label, ControlParent::ServerGroup, 2640, 792, 1095, 255, "(通知用户)",
     kNoticeText, 26},
    {"Label4", ControlKind::Label, ControlParent::ServerGroup, 240, 1224, 1095, 255, "文件服务端口",
     kPlain, 9},
    {"Text3", ControlKind::TextBox, ControlParent::ServerGroup, 1440, 1179, 855, 270, "", kPlain,
     7},
    {"Label6", ControlKind::Label, ControlParent::ServerGroup, 240, 1656, 1095, 255, "消息服务端口",
     kPlain, 14},
    {"Text5", ControlKind::TextBox, ControlParent::ServerGroup, 1440, 1611, 855, 270, "", kPlain,
     13},
    {"Label13", ControlKind::Label, ControlParent::ServerGroup, 2640, 1656, 975, 255, "(通知用户)",
     kNoticeText, 27},
    {"Label7", ControlKind::Label, ControlParent::ServerGroup, 240, 2088, 1935, 255,
     "管理员姓名(实名)", kPlain, 18},
    {"Text6", ControlKind::TextBox, ControlParent::ServerGroup, 1800, 2043, 1455, 270, "", kPlain,
     15},
    {"Label8", ControlKind::Label, ControlParent::ServerGroup, 240, 2520, 1935, 255, "管理员密码",
     kPlain, 17},
    {"Text7", ControlKind::TextBox, ControlParent::ServerGroup, 1320, 2475, 1095, 270, "",
     kPassword, 16},
    {"Check1", ControlKind::CheckBox, ControlParent::ServerGroup, 2640, 2520, 975, 255, "自启动",
     kPlain, 19},
    {"Frame3", ControlKind::Group, ControlParent::Window, 3000, 1320, 3735, 2895, "用户端安装",
     kOwnBackground, 21},
    {"Label10", ControlKind::Label, ControlParent::ClientGroup, 240, 365, 1215, 255, "服务器IP地址",
     kPlain, 23},
    {"Text8", ControlKind::TextBox, ControlParent::ClientGroup, 1440, 360, 1815, 270, "", kPlain,
     22},
    {"Label11", ControlKind::Label, ControlParent::ClientGroup, 240, 845, 1095, 255, "服务器端口",
     kPlain, 25},
    {"Text9", ControlKind::TextBox, ControlParent::ClientGroup, 1440, 840, 855, 270, "", kPlain,
     24},
    {"Check2", ControlKind::CheckBox, ControlParent::ClientGroup, 2520, 840, 855, 255, "自启动",
     kDisabled, 28},
    {"Label14", ControlKind::Label, ControlParent::ClientGroup, 240, 1560, 3255, 495,
     "    安装后，请在安装的文件夹启动程序NorvelT.Exe,并注册。", kWrapped, 29},
    {"Command3", ControlKind::Button, ControlParent::ClientGroup, 1200, 2280, 1335, 375, "软件卸载",
     kPlain, 33},
    {"Text1", ControlKind::TextBox, ControlParent::Window, 240, 4360, 3495, 270, "", kPlain, 4},
    {"Command1", ControlKind::Button, ControlParent::Window, 3960, 4320, 1215, 375, "开始安装",
     kPlain, 3},
    {"Command2", ControlKind::Button, ControlParent::Window, 5520, 4320, 1215, 375, "关闭", kPlain,
     30},
    {"Label9", ControlKind::Label, ControlParent::Window, 240, 4680, 5175, 255, "", kProgramFont,
     20},
    // Its lower part lies below the client area and is clipped there.
    {"ProgressBar1", ControlKind::ProgressBar, ControlParent::Window, 0, 4920, 6975, 255, "",
     kPlain, 0},
};

inline constexpr std::size_t kForm1ControlCount = std::size(kForm1Layout);

// The window's font: Tahoma at the size in points (9 unless said otherwise).
QFont windowFont(double points = 9);

// A new control of the kind, with the text, inside the parent; the folder list a plain list.
QWidget* newControl(ControlKind kind, const char* text, QWidget* parent);

// Gives a control its name, place and look as the table lays it out.
void lay(QWidget* widget, const ControlLayout& layout);

// Makes every control of the table on the window, in the table's order, and puts the ones that
// take the focus into their keyboard order. makeFolderList makes the folder list (the window's
// own opens folders); without it the list is a plain one. Gives the controls in the table's order.
using Form1Controls = std::array<QWidget*, kForm1ControlCount>;
Form1Controls makeForm1Controls(
    QWidget* window, const std::function<QWidget*(QWidget* parent)>& makeFolderList = {});

}  // namespace norvel
