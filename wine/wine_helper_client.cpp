#include <optional>
#include <system_error>

#include "platform/failure.h"
#include "wine/wine.h"
#include "wine/wine_call_support.h"
#include "wine/wine_helper.h"

namespace fs = std::filesystem;

// The client side of the Windows helper that carries out a run's Wine steps in one Wine process:
// which helper a step needs, starting and ending it, and one request with its answer.
namespace norvel {
namespace {

constexpr char kUnreadableAnswer[] = "Wine 辅助程序的回答无法识别：";

}  // namespace

fs::path Wine::helperFor(const WineStep& step) const {
  if (lookup_.helperFolder.empty()) return {};
  // A line of the helper's requests cannot carry a tab or a line break.
  for (const std::string& field : step.request)
    if (field.find_first_of("\t\n\r") != std::string::npos) return {};
  PeMachine machine = step.loads.empty() ? PeMachine::NotWindowsProgram : peMachine(step.loads);
  if (machine != PeMachine::I386 && machine != PeMachine::X86_64)
    machine = helper_ ? peMachine(helperFile_) : expectedMachine_;
  std::error_code error;
  const fs::path helper = lookup_.helperFolder / wineHelperName(machine);
  return fs::is_regular_file(helper, error) ? helper : fs::path();
}

bool Wine::startHelper(const fs::path& helper) {
  const bool boots = noteBoot();
  const std::vector<std::string> argv{program().program.string(), helper.string()};
  log_.info("command: " + joinedWords(argv));
  std::error_code error;
  fs::path folder = prefix_ / "drive_c";
  if (!fs::is_directory(folder, error)) folder = "/";
  helper_ =
      std::make_unique<ProgramConversation>(ProgramStart{argv, callEnvironment(boots), folder});
  helperFile_ = helper;
  return boots;
}

void Wine::endHelper(EventPump& events) {
  if (!helper_) return;
  AnsweringOnly answering(&events);
  const ProgramExit ended = helper_->finish(lookup_.limits.call, answering);
  helper_.reset();
  log_.info("command ended: " + ended.describe());
  if (!ended.succeeded() && !ended.output.empty()) log_.info("command output: " + ended.output);
}

ProgramExit Wine::step(const WineStep& step, EventPump& events, const std::string& shown) {
  const fs::path helper = helperFor(step);
  if (helper.empty()) return run(step.call, events, shown);
  enterSession(events);
  if (helper_ && helperFile_ != helper) endHelper(events);
  const bool boots = !helper_ && startHelper(helper);
  const std::chrono::seconds limit = boots ? lookup_.limits.boot : lookup_.limits.call;
  const std::string request = wineHelperRequest(step.request);
  log_.info("helper step: " + request);
  helper_->send(request);
  if (const std::optional<std::string> line = helper_->nextLine(limit, events)) {
    log_.info("helper answer: " + *line);
    if (const auto answer = readWineHelperAnswer(*line, step.request.front()))
      return {ProgramExit::How::Exited, answer->status, ""};
    endHelper(events);
    throw Failure(kUnreadableAnswer + *line);
  }
  // No answer: the helper ended, or was ended at the limit; the next step starts a new one.
  const ProgramExit exit = helper_->ended();
  helper_.reset();
  log_.info("command ended: " + exit.describe());
  if (!exit.output.empty()) log_.info("command output: " + exit.output);
  return judged(exit.succeeded() ? ProgramExit{ProgramExit::How::Exited, 1, ""} : exit, limit,
                shown.empty() ? joinedWords(step.call) : shown, events);
}

}  // namespace norvel
