/*
 * Decides whether the window program can reach a display. `DisplayEnvironment::ofThisProcess`
 * reads four environment variables, and `canOpenDisplay` checks them in turn: an explicit Qt
 * platform is accepted without probing, then an X connection is tried, then a Wayland socket
 * connection. Each probe opens its connection and closes it again at once.
 */
#include "app/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace norvel {
namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable becomes an empty string, which `canOpenDisplay` treats as absent.
  return value == nullptr ? "" : value;
}

bool x11ServerAnswers(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  // `xcb_connect` hands back a connection object even when it fails, so the error flag is read and
  // the object is disconnected either way.
  const bool connected = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return connected;
}

bool waylandSocketAnswers(const std::string& display, const std::string& runtimeDir) {
  // `canOpenDisplay` only calls this with a non-empty name, so `front()` has a character. A
  // relative name such as "wayland-0" with runtime folder "/run/user/1000" becomes
  // "/run/user/1000/wayland-0".
  const std::string path = display.front() == '/' ? display : runtimeDir + "/" + display;
  sockaddr_un address{};
  // The path must be absolute and leave room for its terminating NUL in `sun_path`.
  if (path.front() != '/' || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  // Copies the NUL too; the size check above guarantees it fits.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

DisplayEnvironment DisplayEnvironment::ofThisProcess() {
  return {environmentValue("QT_QPA_PLATFORM"), environmentValue("DISPLAY"),
          environmentValue("WAYLAND_DISPLAY"), environmentValue("XDG_RUNTIME_DIR")};
}

bool canOpenDisplay(const DisplayEnvironment& environment) {
  if (!environment.qpaPlatform.empty()) return true;
  if (!environment.x11Display.empty() && x11ServerAnswers(environment.x11Display)) return true;
  return !environment.waylandDisplay.empty() &&
         waylandSocketAnswers(environment.waylandDisplay, environment.runtimeDir);
}

}  // namespace norvel
