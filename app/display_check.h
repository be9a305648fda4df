#pragma once

#include <string>

namespace norvel {

// Where the window could be shown, as the environment names it.
struct DisplayEnvironment {
  std::string qpaPlatform;     // QT_QPA_PLATFORM: a platform chosen explicitly
  std::string x11Display;      // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string runtimeDir;      // XDG_RUNTIME_DIR, where a relative Wayland socket name lies

  static DisplayEnvironment ofThisProcess();
};

// True when the window can be shown: a platform chosen explicitly, an X server that accepts a
// connection, or a Wayland compositor whose socket accepts one. Without this check the toolkit
// aborts on its own, in English.
bool canOpenDisplay(const DisplayEnvironment& environment);

// What the program says on standard error when it has no display for its window.
inline constexpr const char kNoDisplay[] =
    "没有可用的显示器，无法打开安装窗口。无人值守安装请用 norvel-setup install …，"
    "用法见 norvel-setup --help。\n";

}  // namespace norvel
