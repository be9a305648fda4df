/*
 * Runs the setup program under a chosen user id, so that tests can compare what happens as root
 * and as an ordinary user. makeCallerFolders builds the folders under root, and ownBy and
 * ownTreeBy hand entries to a user. runSetupAs then starts the program through startProgram and
 * waits for it to end. Its environment is setupEnvironment's, with entries replaced by name.
 */
#include "callers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program_start.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace norvel::test {

void PrintTo(const Caller& caller, std::ostream* out) {
  *out << caller.name;
}

void ownBy(const fs::path& path, uid_t uid) {
  // lchown changes the entry itself and not a link's target. ASSERT_EQ returns only from this
  // function, so ownTreeBy goes on with the next entry after a failure.
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
}

void ownTreeBy(const fs::path& top, uid_t uid) {
  ownBy(top, uid);
  // The iterator does not follow links to folders, so a link is handed over but never entered.
  for (const auto& entry : fs::recursive_directory_iterator(top)) ownBy(entry.path(), uid);
}

void makeCallerFolders(const fs::path& root) {
  fs::permissions(root, fs::perms(0755));
  for (const char* folder : {"home", "xdg", "state", "runtime", "config", "work"})
    fs::create_directories(root / folder);
  // The XDG base directory rules want the runtime folder to be readable by its owner alone.
  fs::permissions(root / "runtime", fs::perms(0700));
}

CallerOutcome runSetupAs(uid_t uid, const fs::path& root, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extra) {
  std::vector<std::string> argv;
  // Root runs the program directly. Any other uid goes through setpriv, which sets both the user
  // and the group ids to uid and drops supplementary groups.
  if (uid != 0) {
    argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
            "--clear-groups"};
  }
  argv.push_back(setupExecutable().string());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = setupEnvironment(root);
  // WINE=none comes first among the changes, so an extra WINE entry replaces it in turn.
  std::vector<std::string> changes = {"WINE=none"};
  changes.insert(changes.end(), extra.begin(), extra.end());
  for (const std::string& change : changes) {
    // The name keeps its '=', so "WINE=none" removes only entries starting with "WINE=" and leaves
    // "WINEPREFIX=…" alone.
    const std::string name = change.substr(0, change.find('=') + 1);
    std::erase_if(environment, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
    environment.push_back(change);
  }
  const fs::path output = root / "stdout";
  const fs::path errors = root / "stderr";
  const pid_t child = startProgram({.arguments = argv,
                                    .environment = environment,
                                    .input = "/dev/null",
                                    .output = output,
                                    .errors = errors,
                                    .folder = root / "work",
                                    .timeLimitSeconds = 120});
  int status = 0;
  ::waitpid(child, &status, 0);
  // A run ended by a signal, the 120-second alarm included, gives status -1. The files are read
  // only after waitpid, so the output is complete.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(output), readFile(errors)};
}

}  // namespace norvel::test
