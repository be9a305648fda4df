#include "system/wine_registry.h"

#include "platform/failure.h"

namespace norvel {
namespace {

constexpr char kView32[] = "/reg:32";
constexpr char kAlwaysThere[] = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kAlwaysThereValue[] = "CurrentVersion";

[[noreturn]] void failed(const std::string& what, const ProgramExit& exit) {
  throw PathFailure(what, exit.describe());
}

}  // namespace

void setWineRunValue(Wine& wine, EventPump& events, const std::string& name,
                     const std::string& data) {
  ProgramExit exit = wine.step(wineStep(WineVerb::SetRun, name, data), events);
  if (!exit.succeeded()) failed("reg add", exit);
}

void removeWineRunValue(Wine& wine, EventPump& events, const std::string& name) {
  const WineStep removal = wineStep(WineVerb::RemoveRun, name);
  ProgramExit exit = wine.step(removal, events);
  // The helper counts a value that is not there as removed.
  if (exit.succeeded()) return;
  if (wine.usesHelper(removal)) failed("reg delete", exit);
  // reg says "not found" only in words of the prefix's language, and Wine itself ends with the
  // same status 1 when it cannot start at all. So the value counts as absent when a query does
  // not find it while a key that every prefix has is found.
  ProgramExit query = wine.run({"reg", "query", kWineRunKey, "/v", name, kView32}, events);
  if (query.how == ProgramExit::How::Exited && query.status == 1 &&
      wine.run({"reg", "query", kAlwaysThere, "/v", kAlwaysThereValue}, events).succeeded())
    return;
  failed("reg delete", exit);
}

}  // namespace norvel
