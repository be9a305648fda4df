/*
 * Carries out the run context's shared actions: starting a logged command as a recorded step,
 * refusing with an error message, handling window events, and moving the progress bar.
 */
#include "run/run_context.h"

namespace norvel {

bool RunContext::startCommand(const std::string& stage, const Command& command, WindowStyle style) {
  const std::string commandLine = command.text();
  services.log.info("command: " + commandLine);
  return steps.run(stage, "启动 " + commandLine, [&] {
    CommandOutcome outcome = services.commands.run(command, style);
    // A command that did not run has only its note logged here.
    if (!outcome.ran) services.log.info(outcome.note);
  });
}

StageOutcome RunContext::refuse(const std::string& message) {
  messages.show(message, MessageButtons::OkCritical, kCaptionError);
  return StageOutcome::stop(RunResult::Refused);
}

void RunContext::processPendingEvents() {
  services.events.processPendingEvents();
  // Events are handled first, so an end requested while handling them is seen at this point.
  if (services.events.endRequested()) throw ProgramEnding{};
}

void RunContext::setProgressValue(double value) {
  // The value is kept before the front end is told.
  progressValue = value;
  frontEnd.setProgressValue(value);
}

}  // namespace norvel
