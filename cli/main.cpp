#include "cli/command_line.h"
#include "platform/system_reason.h"

// The program an administrator starts: the unattended commands run here, without Qt; with no
// command it hands over to the window program.
int main(int argc, char** argv) {
  norvel::keepSystemReasonsChinese();
  return norvel::runCommandLine(argc, argv);
}
