#include "Vidav/Platform/X11WindowList.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace vidav {
namespace {

template <typename Reply> struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, FreeReply<Reply>>;

/// The requests of one window, sent together and answered in order.
struct WindowCookies {
    xcb_window_t window = XCB_NONE;
    xcb_get_property_cookie_t pid{};
    xcb_get_property_cookie_t type{};
    xcb_get_property_cookie_t state{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
    xcb_get_property_cookie_t wmClass{};
    xcb_get_property_cookie_t desktop{};
    xcb_get_window_attributes_cookie_t attributes{};
};

/// The class half of a WM_CLASS value: two NUL-terminated texts, instance then class.
std::optional<std::string> wmClassName(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8)
        return std::nullopt;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
    const std::string_view value(static_cast<const char*>(xcb_get_property_value(reply)), length);
    const auto instanceEnd = value.find('\0');
    if (instanceEnd == std::string_view::npos)
        return std::nullopt;
    auto name = value.substr(instanceEnd + 1);
    name = name.substr(0, name.find('\0'));
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

} // namespace

struct X11WindowList::State {
    xcb_connection_t* connection = nullptr;
    bool ownsConnection = false;
    int screen = 0;
    xcb_ewmh_connection_t ewmh{};
    bool atomsReady = false;
    bool watching = false;

    ~State() {
        if (atomsReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (ownsConnection && connection != nullptr)
            xcb_disconnect(connection);
    }
};

std::unique_ptr<X11WindowList> X11WindowList::connect(const char* display) {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display, &screen);
    if (connection == nullptr)
        return nullptr;
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    auto list = std::make_unique<X11WindowList>(connection, screen);
    list->state_->ownsConnection = true;
    return list;
}

X11WindowList::X11WindowList(xcb_connection_t* connection, int screen) : state_(std::make_unique<State>()) {
    state_->connection = connection;
    state_->screen = screen;
    if (connection == nullptr || xcb_connection_has_error(connection) != 0)
        return;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &state_->ewmh);
    state_->atomsReady = xcb_ewmh_init_atoms_replies(&state_->ewmh, cookies, nullptr) != 0;
}

X11WindowList::~X11WindowList() = default;

std::optional<X11WindowSnapshot> X11WindowList::query(bool applicationFacts) const {
    if (!state_->atomsReady || xcb_connection_has_error(state_->connection) != 0)
        return std::nullopt;
    xcb_ewmh_connection_t* ewmh = &state_->ewmh;
    const int screen = state_->screen;
    if (screen < 0 || screen >= ewmh->nb_screens)
        return std::nullopt;
    const xcb_window_t root = ewmh->screens[screen]->root;

    const auto stackingCookie = xcb_ewmh_get_client_list_stacking(ewmh, screen);
    const auto activeCookie = xcb_ewmh_get_active_window(ewmh, screen);
    const auto desktopCookie = xcb_ewmh_get_current_desktop(ewmh, screen);
    xcb_ewmh_get_windows_reply_t stacking{};
    if (xcb_ewmh_get_client_list_stacking_reply(ewmh, stackingCookie, &stacking, nullptr) == 0) {
        xcb_discard_reply(state_->connection, activeCookie.sequence);
        xcb_discard_reply(state_->connection, desktopCookie.sequence);
        return std::nullopt;
    }
    xcb_window_t active = XCB_NONE;
    if (xcb_ewmh_get_active_window_reply(ewmh, activeCookie, &active, nullptr) == 0)
        active = XCB_NONE;
    std::uint32_t currentDesktop = 0;
    const bool hasCurrentDesktop =
        xcb_ewmh_get_current_desktop_reply(ewmh, desktopCookie, &currentDesktop, nullptr) != 0;

    // The list runs bottom to top; the snapshot runs front to back.
    std::vector<WindowCookies> requests(stacking.windows_len);
    for (std::uint32_t index = 0; index < stacking.windows_len; ++index) {
        WindowCookies& cookies = requests[stacking.windows_len - 1 - index];
        cookies.window = stacking.windows[index];
        cookies.pid = xcb_ewmh_get_wm_pid(ewmh, cookies.window);
        cookies.type = xcb_ewmh_get_wm_window_type(ewmh, cookies.window);
        cookies.state = xcb_ewmh_get_wm_state(ewmh, cookies.window);
        cookies.geometry = xcb_get_geometry(state_->connection, cookies.window);
        cookies.origin = xcb_translate_coordinates(state_->connection, cookies.window, root, 0, 0);
        if (!applicationFacts)
            continue;
        cookies.wmClass = xcb_get_property(state_->connection, 0, cookies.window, XCB_ATOM_WM_CLASS,
                                           XCB_ATOM_STRING, 0, 256);
        cookies.desktop = xcb_ewmh_get_wm_desktop(ewmh, cookies.window);
        cookies.attributes = xcb_get_window_attributes(state_->connection, cookies.window);
    }
    xcb_ewmh_get_windows_reply_wipe(&stacking);
    std::optional<xcb_get_property_cookie_t> activePidCookie;
    if (active != XCB_NONE)
        activePidCookie = xcb_ewmh_get_wm_pid(ewmh, active);

    X11WindowSnapshot snapshot;
    snapshot.activeWindow = active;
    if (hasCurrentDesktop)
        snapshot.currentDesktop = currentDesktop;
    snapshot.windows.reserve(requests.size());
    for (const WindowCookies& cookies : requests) {
        WindowListEntry entry;
        entry.window = cookies.window;
        std::uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(ewmh, cookies.pid, &pid, nullptr) != 0)
            entry.ownerPid = pid;

        bool normal = true;
        xcb_ewmh_get_atoms_reply_t atoms{};
        if (xcb_ewmh_get_wm_window_type_reply(ewmh, cookies.type, &atoms, nullptr) != 0) {
            // The first type the window names is the one it prefers; none at all counts as normal.
            normal = atoms.atoms_len == 0 || atoms.atoms[0] == ewmh->_NET_WM_WINDOW_TYPE_NORMAL;
            xcb_ewmh_get_atoms_reply_wipe(&atoms);
        }
        entry.normalType = normal;
        if (xcb_ewmh_get_wm_state_reply(ewmh, cookies.state, &atoms, nullptr) != 0) {
            entry.hidden = std::find(atoms.atoms, atoms.atoms + atoms.atoms_len,
                                     ewmh->_NET_WM_STATE_HIDDEN) != atoms.atoms + atoms.atoms_len;
            xcb_ewmh_get_atoms_reply_wipe(&atoms);
        }
        entry.layer = normal && !entry.hidden ? 0 : 1;

        const ReplyPointer<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(state_->connection, cookies.geometry, nullptr));
        const ReplyPointer<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(state_->connection, cookies.origin, nullptr));
        if (geometry && origin) {
            entry.x = origin->dst_x;
            entry.y = origin->dst_y;
            entry.width = geometry->width;
            entry.height = geometry->height;
        }
        if (applicationFacts) {
            const ReplyPointer<xcb_get_property_reply_t> wmClass(
                xcb_get_property_reply(state_->connection, cookies.wmClass, nullptr));
            entry.applicationClass = wmClassName(wmClass.get());
            std::uint32_t desktop = 0;
            if (xcb_ewmh_get_wm_desktop_reply(ewmh, cookies.desktop, &desktop, nullptr) != 0)
                entry.desktop = desktop;
            const ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(state_->connection, cookies.attributes, nullptr));
            entry.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        }
        snapshot.windows.push_back(entry);
    }
    if (activePidCookie) {
        std::uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(ewmh, *activePidCookie, &pid, nullptr) != 0)
            snapshot.activePid = pid;
    }
    return snapshot;
}

bool X11WindowList::requestActivation(std::uint32_t window) const {
    if (!state_->atomsReady || xcb_connection_has_error(state_->connection) != 0)
        return false;
    xcb_ewmh_request_change_active_window(&state_->ewmh, state_->screen, window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
    // A round trip, not only a flush: once its reply is in, the server has delivered the request to the
    // window manager. A connection closed before that may lose it, since the server drops a client's unread
    // requests when an event it writes to that client (the root's property changes) meets a closed socket.
    const ReplyPointer<xcb_get_input_focus_reply_t> processed(
        xcb_get_input_focus_reply(state_->connection, xcb_get_input_focus(state_->connection), nullptr));
    return processed != nullptr;
}

void X11WindowList::watchClientList() {
    if (state_->watching || !state_->atomsReady || state_->screen >= state_->ewmh.nb_screens)
        return;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(state_->connection, state_->ewmh.screens[state_->screen]->root,
                                 XCB_CW_EVENT_MASK, &mask);
    xcb_flush(state_->connection);
    state_->watching = true;
}

bool X11WindowList::clientListChanged() {
    if (!state_->atomsReady || xcb_connection_has_error(state_->connection) != 0)
        return true;
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(state_->connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            changed = changed || notice->atom == state_->ewmh._NET_CLIENT_LIST;
        }
        std::free(event);
    }
    return changed;
}

} // namespace vidav
