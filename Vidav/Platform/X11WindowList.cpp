#include "Vidav/Platform/X11WindowList.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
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
};

} // namespace

struct X11WindowList::State {
    xcb_connection_t* connection = nullptr;
    bool ownsConnection = false;
    int screen = 0;
    xcb_ewmh_connection_t ewmh{};
    bool atomsReady = false;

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

std::optional<X11WindowSnapshot> X11WindowList::query() const {
    if (!state_->atomsReady || xcb_connection_has_error(state_->connection) != 0)
        return std::nullopt;
    xcb_ewmh_connection_t* ewmh = &state_->ewmh;
    const int screen = state_->screen;
    if (screen < 0 || screen >= ewmh->nb_screens)
        return std::nullopt;
    const xcb_window_t root = ewmh->screens[screen]->root;

    const auto stackingCookie = xcb_ewmh_get_client_list_stacking(ewmh, screen);
    const auto activeCookie = xcb_ewmh_get_active_window(ewmh, screen);
    xcb_ewmh_get_windows_reply_t stacking{};
    if (xcb_ewmh_get_client_list_stacking_reply(ewmh, stackingCookie, &stacking, nullptr) == 0) {
        xcb_discard_reply(state_->connection, activeCookie.sequence);
        return std::nullopt;
    }
    xcb_window_t active = XCB_NONE;
    if (xcb_ewmh_get_active_window_reply(ewmh, activeCookie, &active, nullptr) == 0)
        active = XCB_NONE;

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
    }
    xcb_ewmh_get_windows_reply_wipe(&stacking);
    std::optional<xcb_get_property_cookie_t> activePidCookie;
    if (active != XCB_NONE)
        activePidCookie = xcb_ewmh_get_wm_pid(ewmh, active);

    X11WindowSnapshot snapshot;
    snapshot.windows.reserve(requests.size());
    for (const WindowCookies& cookies : requests) {
        WindowListEntry entry;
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
        if (xcb_ewmh_get_wm_state_reply(ewmh, cookies.state, &atoms, nullptr) != 0) {
            if (std::find(atoms.atoms, atoms.atoms + atoms.atoms_len, ewmh->_NET_WM_STATE_HIDDEN) !=
                atoms.atoms + atoms.atoms_len)
                normal = false;
            xcb_ewmh_get_atoms_reply_wipe(&atoms);
        }
        entry.layer = normal ? 0 : 1;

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
        snapshot.windows.push_back(entry);
    }
    if (activePidCookie) {
        std::uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(ewmh, *activePidCookie, &pid, nullptr) != 0)
            snapshot.activePid = pid;
    }
    return snapshot;
}

} // namespace vidav
