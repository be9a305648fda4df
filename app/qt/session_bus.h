#pragma once

namespace norvel {

// The toolkit's accessibility support asks the user's session bus for the accessibility bus as
// soon as the first control is made. A user with no session bus (no DBUS_SESSION_BUS_ADDRESS and
// no socket at $XDG_RUNTIME_DIR/bus: su, ssh, a bare X server) would then have the bus library
// "autolaunch" one: it searches PATH for dbus-launch and forks it, which holds the window back by
// about 10 ms before it appears, and where dbus-launch is installed it leaves a bus daemon behind
// that outlives the setup. While this object lives, such a user's bus address is one that is
// refused at once; it is unset again when the object goes, so that what the setup starts later
// (a file manager) finds the environment as it was. A session bus that is there is left alone.
class NoSessionBusLaunch {
 public:
  NoSessionBusLaunch();
  ~NoSessionBusLaunch();
  NoSessionBusLaunch(const NoSessionBusLaunch&) = delete;
  NoSessionBusLaunch& operator=(const NoSessionBusLaunch&) = delete;

 private:
  bool set_ = false;
};

// The address the bus library is given by NoSessionBusLaunch.
inline constexpr const char kRefusedBusAddress[] = "disabled:";

}  // namespace norvel
