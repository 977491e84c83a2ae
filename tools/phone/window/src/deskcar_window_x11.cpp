/*
 * Puts the phone's window above deskcar's on X11 by asking the X server directly through xcb. It
 * goes through the top-level windows, compares each one's class with deskcar's, and names the last
 * match in the phone window's WM_TRANSIENT_FOR property. Nothing is remembered between calls, so
 * each call searches afresh.
 */
#include <deskcar/version.h>
#include <phone_tool/deskcar_window.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace phone_tool {

namespace {

// xcb replies are allocated with malloc and belong to the caller, so they are released with free
// and not delete.
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

// The argument 1 asks only for a name that already exists. A name unknown to the server, like a
// failed request, gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The top-level windows: the window manager's list of the windows it manages, or without one
// the root window's children.
std::vector<xcb_window_t> topLevelWindows(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t clientList = atom(connection, "_NET_CLIENT_LIST");
    if (clientList != XCB_ATOM_NONE) {
        // The length is counted in 32-bit units, so up to 4096 windows are read.
        auto reply = own(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096),
            nullptr));
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) > 0) {
            const auto* windows =
                static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
            // The value's length is in bytes and a window id takes four: 12 bytes are three
            // windows.
            return {windows, windows + xcb_get_property_value_length(reply.get()) / 4};
        }
    }
    auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

// WM_CLASS holds the instance name and the class name, each ended by a zero byte.
bool hasClass(xcb_connection_t* connection, xcb_window_t window, std::string_view name) {
    auto reply = own(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
        nullptr));
    if (!reply || reply->format != 8)
        return false;
    // A view into the reply's memory, valid only while reply lives.
    const std::string_view value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    const std::size_t end = value.find('\0');
    if (end == std::string_view::npos)
        return false;
    // For "ab", zero, "Cd", zero, end is 2 and the rest starts at "Cd"; the next line cuts it at
    // its closing zero, if there is one.
    std::string_view className = value.substr(end + 1);
    className = className.substr(0, className.find('\0'));
    return className == name;
}

} // namespace

bool stayAboveDeskcar(QWidget& window) {
    // Null when Qt runs on a platform other than X11.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;

    xcb_window_t deskcar = XCB_WINDOW_NONE;
    for (xcb_window_t candidate : topLevelWindows(connection, root)) {
        // The list runs from the oldest window to the newest: the last match is deskcar's
        // latest start.
        if (hasClass(connection, candidate, deskcar::AppId))
            deskcar = candidate;
    }
    if (deskcar == XCB_WINDOW_NONE)
        return false;
    const auto phone = static_cast<xcb_window_t>(window.winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, phone, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &deskcar);
    // xcb buffers requests; without the flush the property might not reach the server until later.
    xcb_flush(connection);
    return true;
}

} // namespace phone_tool
