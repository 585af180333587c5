/*
 * Finds the system bus's unix socket path, from the environment or the default, and tests whether
 * anything exists there.
 */
#include "platform/SystemBus.h"

#include <unistd.h>

#include <QByteArray>

namespace zt {

std::string SystemBusSocket() {
    QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) address = "unix:path=/run/dbus/system_bus_socket";
    static const QByteArray prefix = "unix:path=";
    // Other address kinds give "", which SystemBusSocketMissing treats as not missing.
    if (!address.startsWith(prefix)) return {};
    QByteArray path = address.mid(prefix.size());
    const qsizetype end = path.indexOf(',');
    // Options after ',' and further addresses after ';' are cut, so "unix:path=/s,guid=g" gives
    // "/s".
    if (end >= 0) path.truncate(end);
    const qsizetype next = path.indexOf(';');
    if (next >= 0) path.truncate(next);
    return path.toStdString();
}

bool SystemBusSocketMissing() {
    const std::string socket = SystemBusSocket();
    return !socket.empty() && ::access(socket.c_str(), F_OK) != 0;
}

}  // namespace zt
