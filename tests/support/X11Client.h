#pragma once
// A connection of the test's own to the X server ($DISPLAY) that does to a window
// what a window manager or a user's keyboard does, through the server: the liveness
// ping (_NET_WM_PING), the close request (WM_DELETE_WINDOW), the keyboard focus and
// key presses. Nothing here waits; a test polls.

#include <QList>
#include <QString>
#include <memory>

struct xcb_connection_t;

namespace nifcheck {

class X11Client {
public:
    // Throws std::runtime_error when no X server can be reached.
    X11Client();
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    // Becomes the window manager, the one client that gets the answers to pings (they
    // are sent to the root window for SubstructureRedirect). False when another window
    // manager runs. Windows that ask to be mapped or configured meanwhile get what they
    // ask for whenever pongArrived() is called.
    bool manageWindows();
    // Sends the window a _NET_WM_PING tagged `serial`.
    void sendPing(quint32 window, quint32 serial);
    // True once the window's answer to the ping `serial` has arrived.
    bool pongArrived(quint32 serial);

    // Asks the window to close, as the window manager does for the close button.
    void requestClose(quint32 window);
    // Gives the window the keyboard focus, as the window manager does.
    void focus(quint32 window);
    // Presses and releases the key that types `keysym` (an X keysym such as 0x20 for the
    // space bar), with the modifier keys in `modifiers` (an X state mask) held.
    void pressKey(quint32 window, quint32 keysym, quint16 modifiers = 0);

    // The shown top-level window of process `pid` whose title is `title`; 0 when none.
    quint32 findWindow(qint64 pid, const QString& title);

private:
    quint32 atom(const char* name);
    // Sends the window a WM_PROTOCOLS client message, as a window manager does.
    void sendProtocolMessage(quint32 window, const char* protocol, quint32 timestamp,
                             quint32 argument = 0);
    quint8 keycodeOf(quint32 keysym);

    struct Disconnect {
        void operator()(xcb_connection_t* connection) const;
    };
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    quint32 root_ = 0;
    QList<quint32> pongs_; // serials answered so far
};

} // namespace nifcheck
