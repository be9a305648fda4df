#pragma once

#include <sys/types.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace norvel::test {

// The two callers the tests of places another user controls run the setup program as (needs
// root to act as both).
inline constexpr uid_t kNobody = 65534;
// Another user: any number the system has no account for will do for ownership.
inline constexpr uid_t kOtherUser = 4242;

struct Caller {
  const char* name;
  uid_t uid;
};
inline constexpr Caller kCallers[] = {{"root", 0}, {"ordinary user", kNobody}};

void PrintTo(const Caller& caller, std::ostream* out);

// Hands the entry, or the folder with everything below it, to the user (never through a link).
void ownBy(const std::filesystem::path& path, uid_t uid);
void ownTreeBy(const std::filesystem::path& top, uid_t uid);

// Makes the folders setupEnvironment(root) names, and root/work, for a caller: root open to
// every user's reading, the runtime folder the owner's alone.
void makeCallerFolders(const std::filesystem::path& root);

// What the setup program said and how it ended (-1: not by exit).
struct CallerOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the setup program as the user uid (through setpriv when not root), in root/work, with
// setupEnvironment(root), WINE=none and the extra environment entries, which replace those of
// their name. What it printed is kept in root/stdout and root/stderr.
CallerOutcome runSetupAs(uid_t uid, const std::filesystem::path& root,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extra = {});

}  // namespace norvel::test
