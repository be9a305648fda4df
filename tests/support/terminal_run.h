#pragma once

#include <string>

#include "program_start.h"

namespace norvel::test {

// How a program run with its standard error on a terminal ended, and what it wrote there.
struct TerminalRun {
  int status = -1;  // the exit status, -1 when it did not exit
  std::string terminal;
};

// Starts the program with its standard error on a new pseudo-terminal (start.errors is replaced),
// reads the terminal until the program is gone and waits for it.
TerminalRun runWithTerminal(ProgramStart start);

}  // namespace norvel::test
