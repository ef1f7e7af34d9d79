#include "XvfbDisplay.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vidav::testing {
namespace {

// Generous: a loaded machine running the sanitizer build starts a server in well under a second.
constexpr auto kStartLimit = std::chrono::seconds(20);
// How long a wait on the desktop goes without asking its condition again when no property changes.
constexpr auto kUnseenChangeLook = std::chrono::milliseconds(200);

bool exited(pid_t process) {
    int status = 0;
    return ::waitpid(process, &status, WNOHANG) == process;
}

using Connection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;

template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, void (*)(void*)>;

template <typename Reply> ReplyPointer<Reply> owned(Reply* reply) {
    return ReplyPointer<Reply>(reply, std::free);
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace

XvfbDisplay::XvfbDisplay(Options options) {
    if (options.twoMonitorsSideBySide) {
        startTwoMonitorServer(options);
    } else {
        const std::string screen =
            std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
        startServer({"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset", "+extension", "GLX"});
    }

    try {
        if (options.windowManager)
            startWindowManager();
        if (options.compositor)
            startCompositor();
    } catch (...) {
        stopAll();
        throw;
    }
}

XvfbDisplay::~XvfbDisplay() {
    stopAll();
}

void XvfbDisplay::startServer(std::vector<std::string> argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // The server writes the display number it chose to this descriptor once it accepts connections.
    argv.push_back("-displayfd");
    argv.push_back(std::to_string(fds[1]));
    std::vector<const char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);
    server_ = spawn(arguments.data(), fds[1]);
    ::close(fds[1]);

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[16];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        stopAll();
        throw std::runtime_error(argv.front() + " did not report a display");
    }
    number.pop_back();
    name_ = ":" + number;
}

void XvfbDisplay::startTwoMonitorServer(const Options& options) {
    char folder[] = "/tmp/vidav-xorg-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        throw std::runtime_error("cannot make a folder for Xorg's configuration");
    serverFiles_ = folder;
    const std::string mode = std::to_string(options.width) + "x" + std::to_string(options.height);
    // One 60 Hz mode of the monitors' size with ordinary blanking (as cvt gives for 1280x800: the server
    // turns down reduced blanking without a monitor that announces it), and the memory for a desktop of
    // both side by side.
    const int horizontalTotal = options.width + 400;
    const int verticalTotal = options.height + 28;
    const double clock = horizontalTotal * static_cast<double>(verticalTotal) * 60 / 1e6;
    const long videoKilobytes = 2L * options.width * options.height * 4 / 1024 + 4096;
    std::ostringstream config;
    config << "Section \"ServerFlags\"\n"
              "    Option \"AutoAddDevices\" \"false\"\n"
              "    Option \"AutoAddGPU\" \"false\"\n"
              "    Option \"DontVTSwitch\" \"true\"\n"
              "EndSection\n"
              "Section \"Device\"\n"
              "    Identifier \"dummy\"\n"
              "    Driver \"dummy\"\n"
           << "    VideoRam " << videoKilobytes << "\n"
           << "EndSection\n"
              "Section \"Monitor\"\n"
              "    Identifier \"monitor\"\n"
              "    HorizSync 5.0-1000.0\n"
              "    VertRefresh 5.0-200.0\n"
           << "    Modeline \"" << mode << "\" " << clock << " " << options.width << " " << options.width + 64
           << " " << options.width + 200 << " " << horizontalTotal << " " << options.height << " "
           << options.height + 1 << " " << options.height + 4 << " " << verticalTotal << " -hsync +vsync\n"
           << "EndSection\n"
              "Section \"Screen\"\n"
              "    Identifier \"screen\"\n"
              "    Device \"dummy\"\n"
              "    Monitor \"monitor\"\n"
              "    DefaultDepth 24\n"
              "    SubSection \"Display\"\n"
              "        Depth 24\n"
           << "        Modes \"" << mode << "\"\n"
           << "        Virtual " << 2 * options.width << " " << options.height << "\n"
           << "    EndSubSection\n"
              "EndSection\n"
              "Section \"ServerLayout\"\n"
              "    Identifier \"layout\"\n"
              "    Screen \"screen\"\n"
              "EndSection\n";
    const std::string configFile = serverFiles_ + "/xorg.conf";
    const std::string emptyFolder = serverFiles_ + "/conf.d";
    FILE* file = std::fopen(configFile.c_str(), "w");
    const bool written = file != nullptr && std::fputs(config.str().c_str(), file) >= 0;
    if (file != nullptr)
        std::fclose(file);
    if (!written || ::mkdir(emptyFolder.c_str(), 0700) != 0) {
        stopAll();
        throw std::runtime_error("cannot write Xorg's configuration");
    }
    // The system's configuration snippets stay out: this server has no input devices and one card.
    startServer({"Xorg", "-config", configFile, "-configdir", emptyFolder, "-logfile",
                 serverFiles_ + "/Xorg.log", "-nolisten", "tcp", "-noreset", "-novtswitch"});
    // The dummy card's first output is on and primary; the second has no mode until it is given one.
    if (!run("xrandr --addmode DUMMY1 " + mode + " && xrandr --output DUMMY1 --mode " + mode +
             " --right-of DUMMY0 && xrandr --output DUMMY0 --primary")) {
        stopAll();
        throw std::runtime_error("xrandr could not turn on the second monitor of " + name_);
    }
}

void XvfbDisplay::startWindowManager() {
    if (windowManager_ > 0)
        return;
    const char* const argv[] = {"openbox", "--sm-disable", nullptr};
    windowManager_ = spawn(argv);
    if (!awaitSelectionOwner("WM_S0", windowManager_) || !awaitManaging())
        throw std::runtime_error("openbox did not start on " + name_);
}

bool XvfbDisplay::awaitManaging() const {
    // openbox owns WM_S0 before it manages windows, and drops the map requests that reach it in between:
    // a client started then would stay unmapped for good. A probe window, asked to be mapped again until
    // the window manager lists it, shows that it manages; it goes again before any client comes.
    const Connection connection(xcb_connect(name_.c_str(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    const xcb_atom_t clientList = internAtom(connection.get(), "_NET_CLIENT_LIST");
    const xcb_window_t probe = xcb_generate_id(connection.get());
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const auto listed = [&] {
        const auto reply =
            owned(xcb_get_property_reply(connection.get(),
                                         xcb_get_property(connection.get(), 0, screen->root, clientList,
                                                          XCB_ATOM_WINDOW, 0, UINT32_MAX / 4),
                                         nullptr));
        if (!reply || reply->format != 32)
            return false;
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        const auto count =
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / sizeof *windows;
        return std::find(windows, windows + count, probe) != windows + count;
    };
    bool managing = false;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!managing && std::chrono::steady_clock::now() < deadline && !exited(windowManager_)) {
        xcb_map_window(connection.get(), probe);
        xcb_flush(connection.get());
        managing = awaitDesktop(listed, std::chrono::milliseconds(500));
    }
    xcb_destroy_window(connection.get(), probe);
    xcb_flush(connection.get());
    return managing && awaitDesktop([&] { return !listed(); });
}

void XvfbDisplay::startCompositor() {
    if (compositor_ > 0)
        return;
    const char* const argv[] = {"xcompmgr", nullptr};
    compositor_ = spawn(argv);
    if (!awaitSelectionOwner("_NET_WM_CM_S0", compositor_))
        throw std::runtime_error("xcompmgr did not start on " + name_);
}

void XvfbDisplay::stopAll() {
    // Clients first, so none of them complains of a lost server.
    for (auto client = clients_.rbegin(); client != clients_.rend(); ++client)
        stop(*client);
    clients_.clear();
    stop(compositor_);
    stop(windowManager_);
    stop(server_);
    if (!serverFiles_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(serverFiles_, ignored);
        serverFiles_.clear();
    }
}

void XvfbDisplay::exportForQt() const {
    ::setenv("DISPLAY", name_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

pid_t XvfbDisplay::startClient(const std::vector<std::string>& argv) {
    std::vector<const char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);
    const pid_t process = spawn(arguments.data());
    clients_.push_back(process);
    return process;
}

void XvfbDisplay::stopClient(pid_t process) {
    if (std::erase(clients_, process) > 0)
        stop(process);
}

std::optional<std::string> XvfbDisplay::run(const std::string& command) const {
    const std::string line = "DISPLAY=" + name_ + "; export DISPLAY; " + command + " 2>/dev/null";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    return ::pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

std::optional<XvfbDisplay::Pixels> XvfbDisplay::capture(int x, int y, int width, int height) const {
    const Connection connection(xcb_connect(name_.c_str(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0)
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (width == 0) {
        x = 0;
        y = 0;
        width = screen->width_in_pixels;
        height = screen->height_in_pixels;
    }
    // The root of a 24-bit screen comes as 32 bits a pixel, blue in the lowest byte of a little-endian word.
    const auto reply = owned(xcb_get_image_reply(
        connection.get(),
        xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), UINT32_MAX),
        nullptr));
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!reply || reply->depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) != count * 4)
        return std::nullopt;
    Pixels pixels{width, height, std::vector<std::uint32_t>(count)};
    std::memcpy(pixels.argb.data(), xcb_get_image_data(reply.get()), count * 4);
    for (std::uint32_t& pixel : pixels.argb)
        pixel |= 0xff000000U;
    return pixels;
}

std::size_t XvfbDisplay::managedWindowCount() const {
    const Connection connection(xcb_connect(name_.c_str(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0)
        return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const xcb_atom_t clientList = internAtom(connection.get(), "_NET_CLIENT_LIST");
    const auto reply = owned(xcb_get_property_reply(
        connection.get(),
        xcb_get_property(connection.get(), 0, root, clientList, XCB_ATOM_WINDOW, 0, UINT32_MAX / 4),
        nullptr));
    if (!reply || reply->format != 32)
        return 0;
    return static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / sizeof(xcb_window_t);
}

bool XvfbDisplay::awaitDesktop(const std::function<bool()>& condition,
                               std::chrono::milliseconds limit) const {
    const Connection connection(xcb_connect(name_.c_str(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0)
        return condition();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection.get(), root, XCB_CW_EVENT_MASK, &mask);
    // A round trip, so no change after the first look at the condition goes unseen.
    owned(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));
    const int fd = xcb_get_file_descriptor(connection.get());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        bool changed = false;
        while (!changed) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get())) {
                changed = changed || (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
                std::free(event);
            }
            if (changed)
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return condition();
            pollfd readable{fd, POLLIN, 0};
            const int ready =
                ::poll(&readable, 1, static_cast<int>(std::min(left, kUnseenChangeLook).count()));
            if (ready < 0 || xcb_connection_has_error(connection.get()) != 0)
                return condition();
            // A condition on what the display does not show (a file, a terminal's own answer) is asked
            // again after a while without a change, or it would hold unseen until the limit.
            changed = ready == 0;
        }
    }
    return true;
}

pid_t XvfbDisplay::spawn(const char* const argv[], int keepOpenFd) const {
    if (keepOpenFd >= 0) {
        // Only the server's end of the pipe crosses the exec.
        const int flags = ::fcntl(keepOpenFd, F_GETFD);
        ::fcntl(keepOpenFd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    // The children see this display, whatever DISPLAY the test process has.
    std::string display = "DISPLAY=" + name_;
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0)
            environment.push_back(*entry);
    if (!name_.empty())
        environment.push_back(display.data());
    environment.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t process = ::fork();
    if (process < 0)
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    if (process == 0) {
        // A test that crashes runs no destructor: the child goes with it instead of holding a display.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        // Their chatter is not the test's output.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execvpe(argv[0], const_cast<char* const*>(argv), environment.data());
        ::_exit(127);
    }
    return process;
}

bool XvfbDisplay::awaitSelectionOwner(const char* selection, pid_t process) const {
    xcb_connection_t* connection = xcb_connect(name_.c_str(), nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> closer(connection, xcb_disconnect);
    if (xcb_connection_has_error(connection) != 0)
        return false;
    const auto atomCookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(selection)), selection);
    const std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), std::free);
    if (!atom)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void*)> owner(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                          nullptr),
            std::free);
        if (owner && owner->owner != XCB_NONE)
            return true;
        if (exited(process))
            return false;
        // Another process is starting up; there is no event to wait on for a selection's first owner.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void XvfbDisplay::stop(pid_t& process) {
    if (process <= 0)
        return;
    ::kill(process, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(process, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(process, SIGKILL);
            ::waitpid(process, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    process = -1;
}

} // namespace vidav::testing
