// Any text as a command line: only the three command lines the program builds are recognised, and
// building a recognised one again from its kind and path gives back the very same text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "platform/command_runner.h"

using norvel::fuzz::check;

namespace {

std::string rebuilt(const norvel::RecognisedCommand& command) {
  using Kind = norvel::RecognisedCommand::Kind;
  switch (command.kind) {
    case Kind::RemoveFolder:
      return norvel::removalCommandLine(command.path);
    case Kind::OpenFolder:
      return norvel::fileManagerCommandLine(command.path);
    case Kind::RegisterComponent:
      return norvel::registrationCommandLine(command.path);
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<norvel::RecognisedCommand> command = norvel::recogniseCommand(text);
  if (!command) return 0;
  check(rebuilt(*command) == text, "a recognised command line is built again unchanged", text);
  return 0;
}
