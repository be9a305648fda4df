#include "app/qt/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace norvel {

namespace {

// The bus library's own rule: a named address, else the user's socket in the runtime folder.
bool sessionBusNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat status {};
  const std::string socket = std::string(runtime) + "/bus";
  return ::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
         status.st_uid == ::getuid();
}

}  // namespace

NoSessionBusLaunch::NoSessionBusLaunch() {
  if (sessionBusNamed()) return;
  set_ = ::setenv("DBUS_SESSION_BUS_ADDRESS", kRefusedBusAddress, 1) == 0;
}

NoSessionBusLaunch::~NoSessionBusLaunch() {
  if (set_) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace norvel
