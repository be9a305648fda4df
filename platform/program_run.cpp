#include "platform/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptor_io.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/system_folders.h"

extern char** environ;

namespace fs = std::filesystem;

namespace norvel {
namespace {

using Clock = std::chrono::steady_clock;

// The window is given its events at least this often while a program runs.
constexpr std::chrono::milliseconds kPumpInterval{50};
constexpr int kPollMilliseconds = 10;
constexpr off_t kOutputKept = 2000;
constexpr char kNothingToStart[] = "没有要启动的程序";

bool isExecutableFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

bool sameName(const char* entry, const std::string& name) {
  return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

std::string nameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// The last bytes the program wrote; its standard output and error went to one memory file.
std::string outputEnd(int fd) {
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return "";
  off_t from = size > kOutputKept ? size - kOutputKept : 0;
  std::string text(static_cast<size_t>(size - from), '\0');
  ssize_t got = ::pread(fd, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

ProgramExit exitOf(int status) {
  if (WIFSIGNALED(status)) return {ProgramExit::How::Signalled, WTERMSIG(status), ""};
  return {ProgramExit::How::Exited, WEXITSTATUS(status), ""};
}

// Waits for the child with the window answering; kills its process group at the deadline, or
// when the setup program is ending.
ProgramExit waitForChild(pid_t child, std::chrono::milliseconds timeout, EventPump& events) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Clock::time_point nextPump = Clock::now() + kPumpInterval;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return exitOf(status);
    if (done < 0 && errno != EINTR) throw Failure(systemErrorText(errno));
    const Clock::time_point now = Clock::now();
    const bool ending = events.endRequested();
    if (now >= deadline || ending) {
      ::kill(-child, SIGKILL);
      reap(child);
      if (ending) return {ProgramExit::How::Stopped, 0, ""};
      return {ProgramExit::How::TimedOut, static_cast<int>(timeout.count() / 1000), ""};
    }
    if (now >= nextPump) {
      events.keepAnswering();
      nextPump = Clock::now() + kPumpInterval;
    }
    ::poll(nullptr, 0, kPollMilliseconds);
  }
}

// How the child is set up between fork and exec.
struct ChildSetup {
  bool detached = false;         // a session of its own, and not a child of the setup program
  int output = -1;               // standard output and error; -1: /dev/null
  const char* folder = nullptr;  // the working folder; nullptr: the setup program's own
  int input = -1;                // standard input; -1: /dev/null
  int errors = -1;               // standard error apart from the output; -1: with the output
};

// The one place that starts a program: fork, set the child up, exec, never through a shell.
// Gives the process id of the program (detached: of the intermediate child, already reaped).
// Throws Failure, with the program's name and the system's reason, when it cannot be started.
pid_t spawn(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
            const ChildSetup& setup) {
  if (argv.empty()) throw Failure(kNothingToStart);
  // Everything the child needs is prepared before fork: the parent may have other threads.
  std::vector<char*> arguments = execPointers(argv);
  const std::vector<std::string> entries = changedEnvironment(changes);
  std::vector<char*> environment = execPointers(entries);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw Failure(systemErrorText(errno));
  FileDescriptor reportRead(report[0]);
  FileDescriptor reportWrite(report[1]);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) throw Failure(systemErrorText(errno));
  if (child == 0) {
    if (setup.detached) {
      // The intermediate child leaves at once: the program runs on detached and is never left
      // as a zombie of the setup program.
      ::setsid();
      if (::fork() != 0) ::_exit(0);
    } else {
      ::setpgid(0, 0);
      // A program waited for (a Wine call that hangs, say) ends with the setup program, even when
      // that is killed outright and cannot stop it; one whose parent is gone already never starts.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    }
    const int null = ::open("/dev/null", O_RDWR);
    const int input = setup.input >= 0 ? setup.input : null;
    if (input >= 0) ::dup2(input, 0);
    const int output = setup.output >= 0 ? setup.output : null;
    if (output >= 0) {
      ::dup2(output, 1);
      ::dup2(setup.errors >= 0 ? setup.errors : output, 2);
    }
    if (setup.folder == nullptr || ::chdir(setup.folder) == 0)
      ::execvpe(arguments[0], arguments.data(), environment.data());
    const int error = errno;
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  if (!setup.detached) ::setpgid(child, child);
  reportWrite.close();
  // End of file: the program was started (the descriptor closed on exec).
  int error = 0;
  ssize_t got;
  while ((got = ::read(reportRead.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (setup.detached || got == static_cast<ssize_t>(sizeof error)) reap(child);
  if (got == static_cast<ssize_t>(sizeof error)) throw PathFailure(argv[0], error);
  return child;
}

// A pipe whose two ends are closed on exec: the child gets its end through dup2 alone.
std::pair<FileDescriptor, FileDescriptor> closingPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw Failure(systemErrorText(errno));
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// Writes to a pipe whose reader may have gone: EPIPE instead of the signal that would end the
// setup program.
int writeWithoutSignal(int fd, const std::string& bytes) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  sigset_t pending;
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  const int error = writeAll(fd, bytes.data(), bytes.size());
  if (error == EPIPE && !alreadyPending) {
    const timespec now{0, 0};
    while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
}

}  // namespace

std::vector<char*> execPointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const auto& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::optional<fs::path> findProgram(const std::string& name, const char* pathVariable) {
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return fs::path(name);
    return std::nullopt;
  }
  for (const fs::path& folder :
       folderList(pathVariable != nullptr ? pathVariable : "/usr/bin:/bin")) {
    if (isExecutableFile(folder / name)) return folder / name;
  }
  return std::nullopt;
}

std::vector<std::string> changedEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> result = changes.set;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const auto& set : changes.set) replaced = replaced || sameName(*entry, nameOf(set));
    for (const auto& name : changes.unset) replaced = replaced || sameName(*entry, name);
    if (!replaced) result.push_back(*entry);
  }
  return result;
}

std::string ProgramExit::describe() const {
  switch (how) {
    case How::Exited:
      return "exit status " + std::to_string(status);
    case How::Signalled:
      return "ended by signal " + std::to_string(status);
    case How::TimedOut:
      return "no answer within " + std::to_string(status) + " s (stopped)";
    case How::Stopped:
      return "stopped: the setup program is ending";
  }
  return "";
}

ProgramExit runAndWait(const ProgramStart& start, EventPump& events) {
  FileDescriptor output(::memfd_create("program-output", MFD_CLOEXEC));
  if (output.get() < 0) throw Failure(systemErrorText(errno));
  const char* folder = start.workingFolder.empty() ? nullptr : start.workingFolder.c_str();
  const pid_t child = spawn(start.arguments, start.environment, {false, output.get(), folder});
  ProgramExit exit = waitForChild(child, start.timeout, events);
  exit.output = outputEnd(output.get());
  return exit;
}

void startDetached(const std::vector<std::string>& arguments,
                   const EnvironmentChanges& environment) {
  spawn(arguments, environment, {true, -1, nullptr});
}

}  // namespace norvel

namespace norvel {

ProgramConversation::ProgramConversation(const ProgramStart& start)
    : errors_(::memfd_create("program-errors", MFD_CLOEXEC)) {
  if (!errors_.valid()) throw Failure(systemErrorText(errno));
  auto [inputRead, inputWrite] = closingPipe();
  auto [outputRead, outputWrite] = closingPipe();
  ChildSetup setup;
  setup.input = inputRead.get();
  setup.output = outputWrite.get();
  setup.errors = errors_.get();
  setup.folder = start.workingFolder.empty() ? nullptr : start.workingFolder.c_str();
  child_ = spawn(start.arguments, start.environment, setup);
  input_ = std::move(inputWrite);
  output_ = std::move(outputRead);
}

ProgramConversation::~ProgramConversation() {
  if (child_ > 0) {
    ::kill(-child_, SIGKILL);
    reap(child_);
  }
}

bool ProgramConversation::send(const std::string& line) {
  return input_.valid() && writeWithoutSignal(input_.get(), line + "\n") == 0;
}

void ProgramConversation::endWith(ProgramExit exit) {
  child_ = -1;
  exit.output = outputEnd(errors_.get());
  exit_ = std::move(exit);
  input_.close();
}

std::optional<std::string> ProgramConversation::takeLine() {
  const size_t end = pending_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return line;
}

ssize_t ProgramConversation::readAvailable(int waitMilliseconds) {
  pollfd ready{output_.get(), POLLIN, 0};
  if (::poll(&ready, 1, waitMilliseconds) <= 0) return -1;
  char buffer[4096];
  const ssize_t got = ::read(output_.get(), buffer, sizeof buffer);
  if (got > 0) pending_.append(buffer, static_cast<size_t>(got));
  return got;
}

std::optional<std::string> ProgramConversation::nextLine(std::chrono::milliseconds timeout,
                                                         EventPump& events) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Clock::time_point nextPump = Clock::now() + kPumpInterval;
  for (;;) {
    if (std::optional<std::string> line = takeLine()) return line;
    if (child_ <= 0) return std::nullopt;
    const bool ending = events.endRequested();
    if (Clock::now() >= deadline || ending) {
      ::kill(-child_, SIGKILL);
      reap(child_);
      endWith(ending ? ProgramExit{ProgramExit::How::Stopped, 0, ""}
                     : ProgramExit{ProgramExit::How::TimedOut,
                                   static_cast<int>(timeout.count() / 1000), ""});
      continue;
    }
    int status = 0;
    if (readAvailable(kPollMilliseconds) == 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      endWith(waitForChild(child_, std::max(left, std::chrono::milliseconds(0)), events));
    } else if (::waitpid(child_, &status, WNOHANG) == child_) {
      // Ended while a process it started still holds its output open: what it wrote is there.
      while (readAvailable(0) > 0) {
      }
      endWith(exitOf(status));
    }
    if (Clock::now() >= nextPump) {
      events.keepAnswering();
      nextPump = Clock::now() + kPumpInterval;
    }
  }
}

ProgramExit ProgramConversation::finish(std::chrono::milliseconds timeout, EventPump& events) {
  input_.close();
  if (child_ > 0) endWith(waitForChild(child_, timeout, events));
  return exit_;
}

}  // namespace norvel
