/*
 * Checks a text with python3's json.tool. The text is written to a temporary file and fed as
 * standard input, and only a normal exit with status 0 counts as success. Output and errors go to
 * files that are never read.
 */
#include "json_check.h"

#include <sys/wait.h>

#include "program_start.h"
#include "temp_folder.h"

namespace norvel::test {

bool pythonParsesJson(const std::string& text) {
  TempFolder temp;
  writeFile(temp.path() / "in.json", text);
  pid_t child = startProgram({.arguments = {"/usr/bin/python3", "-m", "json.tool"},
                              .environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"},
                              .input = temp.path() / "in.json",
                              .output = temp.path() / "out",
                              .errors = temp.path() / "err",
                              .timeLimitSeconds = 60});
  int status = 0;
  ::waitpid(child, &status, 0);
  // A run ended by the 60-second alarm, or a failed start (status 126), counts as not parsed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace norvel::test
