/*
 * Talks to the X server over its own xcb connection, apart from the one Qt uses. Outgoing messages
 * and key events are built by hand, sent with xcb_send_event and flushed at once. Incoming events
 * are read in pongArrived() alone, which also does the window manager's duties, so after
 * manageWindows() succeeds it has to be called repeatedly or new windows stay unmapped.
 */
#include "tests/support/X11Client.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

namespace nifcheck {

namespace {

// xcb allocates replies, errors and events with malloc and leaves them to the caller, hence free
// instead of delete.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPtr<Reply> owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

} // namespace

void X11Client::Disconnect::operator()(xcb_connection_t* connection) const
{
    xcb_disconnect(connection);
}

X11Client::X11Client()
{
    int screenNumber = 0;
    connection_.reset(xcb_connect(nullptr, &screenNumber));
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for; the object is still released when the constructor throws.
    if (xcb_connection_has_error(connection_.get()))
        throw std::runtime_error("cannot connect to the X server");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    // The display string chooses the screen: with ":0.1" screenNumber is 1, and one step leads to
    // the second screen's root.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
}

X11Client::~X11Client() = default;

// The 0 lets the server create an atom that does not exist yet, so XCB_ATOM_NONE comes back only
// when the request itself fails. Each call is a round trip to the server.
quint32 X11Client::atom(const char* name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        connection_.get(), xcb_intern_atom(connection_.get(), 0, uint16_t(strlen(name)), name),
        nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

void X11Client::sendProtocolMessage(quint32 window, const char* protocol, quint32 timestamp,
                                    quint32 argument)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom(protocol);
    message.data.data32[1] = timestamp;
    message.data.data32[2] = argument;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected.
    xcb_send_event(connection_.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_.get());
}

void X11Client::sendPing(quint32 window, quint32 serial)
{
    // The serial goes as the timestamp, which the answer echoes.
    sendProtocolMessage(window, "_NET_WM_PING", serial, window);
}

bool X11Client::manageWindows()
{
    // The server grants SubstructureRedirect on a window to one client at a time. The checked
    // request brings a refusal back here as an error instead of putting it among the events.
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const auto error = owned(xcb_request_check(
        connection_.get(),
        xcb_change_window_attributes_checked(connection_.get(), root_, XCB_CW_EVENT_MASK, &mask)));
    return !error;
}

// Drains the events that have arrived without waiting for more, serving window requests on the
// way, and then looks the serial up among all answers so far. Answers may thus come in any order,
// but a serial used twice counts as answered at once.
bool X11Client::pongArrived(quint32 serial)
{
    xcb_connection_t* c = connection_.get();
    const quint32 pingAtom = atom("_NET_WM_PING");
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const auto guard = owned(event);
        // The top bit marks events sent by a client, as ping answers are: a client message then
        // arrives as 161 (128 + 33) and would miss its case without the mask.
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->window == root_ && message->data.data32[0] == pingAtom)
                pongs_.append(message->data.data32[1]);
            break;
        }
        case XCB_MAP_REQUEST:
            xcb_map_window(c, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
            break;
        case XCB_CONFIGURE_REQUEST: {
            const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
            // The values of the mask's bits, in the order of the bits.
            const quint32 values[] = {quint32(request->x), quint32(request->y),   request->width,
                                      request->height,     request->border_width, request->sibling,
                                      request->stack_mode};
            quint32 asked[std::size(values)];
            std::size_t count = 0;
            // The server expects values only for the bits that are set, packed together. A mask of
            // 5 (x and width) takes values[0] and values[2], so asked holds those two and count
            // ends at 2.
            for (std::size_t bit = 0; bit < std::size(values); ++bit)
                if (request->value_mask & (1u << bit))
                    asked[count++] = values[bit];
            xcb_configure_window(c, request->window, request->value_mask, asked);
            break;
        }
        default:
            break;
        }
    }
    // The map and configure requests above may still wait in the output buffer; the windows that
    // asked would not appear until it is sent.
    xcb_flush(c);
    return pongs_.contains(serial);
}

void X11Client::requestClose(quint32 window)
{
    sendProtocolMessage(window, "WM_DELETE_WINDOW", XCB_CURRENT_TIME);
}

void X11Client::focus(quint32 window)
{
    xcb_set_input_focus(connection_.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_.get());
}

// Searches the first column of the server's keyboard table, which holds what a key types without
// modifiers. A keysym that needs Shift is therefore not found and throws, unless another key types
// it directly.
quint8 X11Client::keycodeOf(quint32 keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection_.get());
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto mapping = owned(xcb_get_keyboard_mapping_reply(
        connection_.get(),
        xcb_get_keyboard_mapping(connection_.get(), setup->min_keycode, quint8(count)), nullptr));
    if (!mapping)
        throw std::runtime_error("cannot read the keyboard mapping");
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // The table is flat, with keysyms_per_keycode entries for each key. With 7 entries and a
    // min_keycode of 8, code 57 reads keysyms[399] and stands for keycode 65.
    for (int code = 0; code < count; ++code)
        if (keysyms[code * mapping->keysyms_per_keycode] == keysym)
            return quint8(setup->min_keycode + code);
    throw std::runtime_error("no key types keysym " + std::to_string(keysym));
}

void X11Client::pressKey(quint32 window, quint32 keysym, quint16 modifiers)
{
    const quint8 keycode = keycodeOf(keysym);
    // A release event has the same layout as a press, so one structure serves both and only the
    // type differs.
    for (const quint8 type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
        xcb_key_press_event_t key{};
        key.response_type = type;
        key.detail = keycode;
        key.time = XCB_CURRENT_TIME;
        key.root = root_;
        key.event = window;
        key.child = XCB_NONE;
        key.state = modifiers;
        key.same_screen = 1;
        xcb_send_event(connection_.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&key));
    }
    xcb_flush(connection_.get());
}

quint32 X11Client::findWindow(qint64 pid, const QString& title)
{
    xcb_connection_t* c = connection_.get();
    const quint32 pidAtom = atom("_NET_WM_PID");
    const quint32 nameAtom = atom("_NET_WM_NAME");
    const quint32 utf8Atom = atom("UTF8_STRING");
    // Only direct children of the root are listed. Under a window manager that puts windows into
    // frames of its own, the application's windows would lie one level deeper and not be found.
    const auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        const auto attributes = owned(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        const auto owner = owned(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        // The length counts units of four bytes, so up to 4096 bytes of the title are read.
        const auto name = owned(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, nameAtom, utf8Atom, 0, 1024), nullptr));
        // A window can vanish between the tree query and these requests, which leaves null
        // replies. A property that is not set gives a reply of length 0, so the check for 4 bytes
        // also protects the read of the process id below.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !owner ||
            xcb_get_property_value_length(owner.get()) != 4 || !name)
            continue;
        const auto ownerPid = *static_cast<const quint32*>(xcb_get_property_value(owner.get()));
        const QString windowTitle =
            QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                              xcb_get_property_value_length(name.get()));
        if (ownerPid == pid && windowTitle == title)
            return window;
    }
    return 0;
}

} // namespace nifcheck
