#include "wine/wine_steps.h"

#include <initializer_list>

namespace norvel {
namespace {

// In a call, these stand for the step's first and second operand.
constexpr char kFirst[] = "%1";
constexpr char kSecond[] = "%2";

struct WineStepRow {
  WineVerb verb;
  const char* request;                      // the helper's verb
  std::initializer_list<const char*> call;  // the Wine call, with the operands' places
  bool loadsFirst;                          // the first operand is a Windows file it loads
};

const WineStepRow kWineSteps[] = {
    {WineVerb::Register, "register", {"regsvr32", "/s", kFirst}, true},
    {WineVerb::Unregister, "unregister", {"regsvr32", "/u", "/s", kFirst}, true},
    {WineVerb::SetRun,
     "set-run",
     {"reg", "add", kWineRunKey, "/v", kFirst, "/t", "REG_SZ", "/d", kSecond, "/f", "/reg:32"},
     false},
    {WineVerb::RemoveRun,
     "remove-run",
     {"reg", "delete", kWineRunKey, "/v", kFirst, "/f", "/reg:32"},
     false},
};

const WineStepRow& rowOf(WineVerb verb) {
  for (const WineStepRow& row : kWineSteps)
    if (row.verb == verb) return row;
  return kWineSteps[0];
}

}  // namespace

WineStep wineStep(WineVerb verb, const std::string& first, const std::string& second) {
  const WineStepRow& row = rowOf(verb);
  WineStep step;
  step.request = {row.request, first};
  // The helper is asked for the operands the call takes.
  for (const std::string word : row.call) {
    if (word == kSecond) step.request.push_back(second);
    step.call.push_back(word == kFirst ? first : word == kSecond ? second : word);
  }
  if (row.loadsFirst) step.loads = first;
  return step;
}

}  // namespace norvel
