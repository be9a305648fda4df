#include "cli/command_line.h"

#include <cstdio>

namespace norvel {

// Stands in until the unattended mode is there.
int runCommandLine(int, char**) {
  std::fputs("无人值守安装尚不可用。\n", stderr);
  return 2;
}

}  // namespace norvel
