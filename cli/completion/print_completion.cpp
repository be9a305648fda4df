#include <cstdio>
#include <string>

#include "cli/completion_script.h"

// Prints the bash completion script made from the table of commands; the build writes it to the
// file the package installs.
int main() {
  const std::string script = norvel::completionScript();
  return std::fputs(script.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
