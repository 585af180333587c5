#pragma once
// Where the system bus is, for the services the recorder asks on it (the
// session's shutdown lock, RealtimeKit): a machine without one (a
// container, a minimal install) is found out before any bus machinery is
// started for nothing.
//
// Threads: any (reads the environment and the file system only).

#include <string>

namespace zt {

// The system bus's socket when its address is a plain unix path (the usual
// case, and the default "/run/dbus/system_bus_socket" without
// DBUS_SYSTEM_BUS_ADDRESS); "" for any other kind of address.
std::string SystemBusSocket();

// The system bus's address is a unix path and nothing is there: no system
// bus on this machine.
bool SystemBusSocketMissing();

}  // namespace zt
