#include "platform/command_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_system.h"

extern char** environ;

namespace norvel {
namespace {

constexpr const char kRemovalStart[] = "cmd /c \"rmdir.exe /s /q ";
constexpr const char kRemovalEnd[] = "\\\"";
constexpr const char kFileManagerStart[] = "explorer.exe  ";
constexpr const char kRegistrationStart[] = "regsvr32 /s ";

constexpr const char kNotOurCommand[] = "这不是本程序会启动的命令";
constexpr const char kNothingToStart[] = "没有要启动的程序";
constexpr const char kNoDisplay[] = "not run: no display for a file manager";
constexpr const char kNoFileManager[] = "not run: no file manager (xdg-open) on this system";
constexpr const char kNoRegistrationTool[] = "not run: no registration tool (wine) on this system";

}  // namespace

std::string Command::text() const {
  switch (action) {
    case Action::RemoveFolder:
      return kRemovalStart + path + kRemovalEnd;
    case Action::OpenFolder:
      return kFileManagerStart + path;
    case Action::RegisterComponent:
      return kRegistrationStart + path;
  }
  return path;
}

Command removalCommand(const std::string& folder) {
  return {Command::Action::RemoveFolder, folder};
}

Command fileManagerCommand(const std::string& folder) {
  return {Command::Action::OpenFolder, folder};
}

Command registrationCommand(const std::string& file) {
  return {Command::Action::RegisterComponent, file};
}

CommandOutcome NativeCommandRunner::run(const Command& command, WindowStyle) {
  switch (command.action) {
    case Command::Action::RemoveFolder:
      files_.removeFolderContents(command.path);
      return {true, ""};
    case Command::Action::OpenFolder: {
      std::string folder = files_.nativePath(command.path).string();
      if (!launcher_.hasDisplay()) return {false, kNoDisplay};
      if (!launcher_.available("xdg-open")) return {false, kNoFileManager};
      launcher_.startDetached({"xdg-open", folder}, {});
      return {true, ""};
    }
    case Command::Action::RegisterComponent: {
      std::string file = files_.nativePath(command.path).string();
      if (!launcher_.available("wine")) return {false, kNoRegistrationTool};
      launcher_.startDetached({"wine", "regsvr32", "/s", file}, {"WINEPREFIX=" + prefix_.string()});
      return {true, ""};
    }
  }
  throw Failure(kNotOurCommand);
}

bool PosixLauncher::available(const std::string& program) const {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool PosixLauncher::hasDisplay() const {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

void PosixLauncher::startDetached(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& extraEnvironment) {
  if (argv.empty()) throw Failure(kNothingToStart);
  // Everything the child needs is prepared before fork: the parent may have other threads.
  std::vector<char*> arguments;
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  std::vector<char*> environment;
  for (const auto& entry : extraEnvironment)
    environment.push_back(const_cast<char*>(entry.c_str()));
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const auto& extra : extraEnvironment) {
      size_t nameLength = extra.find('=');
      if (std::strncmp(*entry, extra.c_str(), nameLength + 1) == 0) replaced = true;
    }
    if (!replaced) environment.push_back(*entry);
  }
  environment.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw Failure(systemErrorText(errno));
  pid_t child = ::fork();
  if (child < 0) {
    int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    throw Failure(systemErrorText(error));
  }
  if (child == 0) {
    // The intermediate child starts a new session and leaves at once, so the program runs on
    // detached and is never left as a zombie of the setup program.
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execvpe(arguments[0], arguments.data(), environment.data());
    int error = errno;
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = ::read(report[0], &error, sizeof error);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    throw Failure(argv[0] + ": " + systemErrorText(error));
  }
}

}  // namespace norvel
