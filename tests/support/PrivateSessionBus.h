#pragma once
// A session bus of the test process's own: a dbus-daemon run with
// PrivateSessionBus.conf, which names no service folder, so nothing that the
// machine has installed starts when a test calls a name that nobody owns, and a
// desktop's own bus never sees the tests. Construct it before the
// QCoreApplication: it points DBUS_SESSION_BUS_ADDRESS at the new bus, and Qt
// reads that once. The daemon ends with this object, and with the process if
// the test crashes. Throws std::runtime_error when the daemon does not start.

#include <sys/types.h>

namespace nifcheck {

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

private:
    pid_t daemon_;
};

} // namespace nifcheck
