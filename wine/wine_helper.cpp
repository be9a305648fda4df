/*
 * Names the helper file for each machine, finds the first folder that holds the x86-64 one, and
 * turns a step into one tab-separated request line and the matching answer line back into a status
 * and code.
 */
#include "wine/wine_helper.h"

#include <charconv>
#include <system_error>

namespace fs = std::filesystem;

namespace norvel {
namespace {

constexpr char kHelperStart[] = "norvel-wine-helper-";
constexpr char kHelperEnd[] = ".exe";
constexpr char kSeparator = '\t';
constexpr char kRuntimeFolder[] = "runtime";
constexpr char kPackagedFolder[] = "/usr/lib/norvel-setup";

}  // namespace

std::string wineHelperName(PeMachine machine) {
  // Only I386 picks the i686 file; every other machine value gets the x86_64 one.
  return std::string(kHelperStart) + (machine == PeMachine::I386 ? "i686" : "x86_64") + kHelperEnd;
}

fs::path findWineHelpers(const std::vector<fs::path>& folders) {
  std::error_code error;
  for (const fs::path& folder : folders)
    if (fs::is_regular_file(folder / wineHelperName(PeMachine::X86_64), error)) return folder;
  return {};
}

std::vector<fs::path> wineHelperPlaces(const fs::path& programFolder) {
  return {programFolder, programFolder / kRuntimeFolder, kPackagedFolder};
}

std::string wineHelperRequest(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
  return line;
}

std::optional<WineHelperAnswer> readWineHelperAnswer(const std::string& line,
                                                     const std::string& verb) {
  const size_t statusAt = verb.size() + 1;
  const size_t codeAt = line.find(kSeparator, statusAt);
  // The line must start with the verb and a tab and carry a second tab. For verb "reg",
  // "reg\t0\t5" gives statusAt 4 and codeAt 5.
  if (line.compare(0, verb.size(), verb) != 0 || line.size() <= statusAt ||
      line[verb.size()] != kSeparator || codeAt == std::string::npos)
    return std::nullopt;
  WineHelperAnswer answer;
  const char* end = line.data() + codeAt;
  auto [stop, error] = std::from_chars(line.data() + statusAt, end, answer.status);
  // The status must be all of the text between the two tabs, so "reg\t0x\t5" is refused.
  if (error != std::errc() || stop != end) return std::nullopt;
  answer.code = line.substr(codeAt + 1);
  return answer;
}

}  // namespace norvel
