#include "Vidav/Platform/SessionBusAutolaunch.h"

#include "TestSupport.h"
#include "Vidav/Platform/KeyringSecretStore.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;
using testing::writeFile;

/// A listening socket at `path`, as a running session bus leaves it.
int listenAt(const fs::path& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(socket, 1), 0);
    return socket;
}

TEST(SessionBusAutolaunch, ASessionWithoutABusIsGivenAnAddressThatLeadsNowhereAndOneWithABusKeepsIt) {
    const TemporaryDirectory folder;
    const fs::path runtime = folder.path() / "run";
    fs::create_directories(runtime);
    const std::string nowhere(SessionBusAutolaunch::noBusAddress);
    const EnvironmentVariables display{{"DISPLAY", ":7"}, {"XDG_RUNTIME_DIR", runtime.string()}};
    EnvironmentVariables named = display;
    named["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/1/bus";
    EnvironmentVariables headless = display;
    headless.erase("DISPLAY");
    EnvironmentVariables noRuntime = display;
    noRuntime.erase("XDG_RUNTIME_DIR");
    const struct {
        const char* name;
        EnvironmentVariables environment;
        std::optional<std::string> address;
    } rows[] = {
        {"a bare X session", display, nowhere},
        {"the variable names a bus", named, std::nullopt},
        {"no display either", headless, nowhere},
        {"no runtime folder", noRuntime, nowhere},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SessionBusAutolaunch::address(row.environment), row.address) << row.name;

    // The user's bus in the runtime folder is the one libdbus and GLib take: it is left to them.
    const int bus = listenAt(runtime / "bus");
    EXPECT_EQ(SessionBusAutolaunch::address(display), std::nullopt);
    ::close(bus);
}

TEST(SessionBusAutolaunch, WithoutABusTheKeyringIsUnavailableAndNoBusIsLaunchedForIt) {
    const TemporaryDirectory folder;
    fs::create_directories(folder.path() / "run");
    fs::create_directories(folder.path() / "bin");
    // A dbus-launch on the PATH that notes each run, where GLib's autolaunch would find it.
    const fs::path launcher = folder.path() / "bin" / "dbus-launch";
    writeFile(launcher, "#!/bin/sh\necho \"$@\" >> '" + (folder.path() / "runs").string() + "'\nexit 1\n");
    ::chmod(launcher.c_str(), 0700);
    const testing::ScopedVariable address{"DBUS_SESSION_BUS_ADDRESS"}, runtime{"XDG_RUNTIME_DIR"},
        display{"DISPLAY"}, path{"PATH"};
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", (folder.path() / "run").c_str(), 1);
    ::setenv("DISPLAY", ":97", 1);
    ::setenv("PATH", ((folder.path() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);

    SessionBusAutolaunch::exportBeforeThreads();
    EXPECT_TRUE(SessionBusAutolaunch::sessionHasNoBus());
    KeyringSecretStore keyring;
    EXPECT_FALSE(keyring.lookup("webhookURL").available);
    EXPECT_FALSE(keyring.store("webhookURL", "https://example.org/hook"));
    EXPECT_FALSE(fs::exists(folder.path() / "runs")) << testing::readFile(folder.path() / "runs");

    // A session that has its bus is left to it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus", 1);
    SessionBusAutolaunch::exportBeforeThreads();
    EXPECT_FALSE(SessionBusAutolaunch::sessionHasNoBus());
    inheritByChildren("DBUS_SESSION_BUS_ADDRESS");
}

/// What a program the application starts sees of `name`, as `env` prints it.
std::optional<std::string> childsVariable(const std::string& name) {
    const CapturedRun run = runCaptured({"/usr/bin/env", {}, environmentWith({})}, 20);
    EXPECT_EQ(run.status, 0) << run.startError;
    for (std::string_view line : nonEmptyPieces(run.standardOutput, '\n'))
        if (line.starts_with(name + "="))
            return std::string(line.substr(name.size() + 1));
    return std::nullopt;
}

TEST(SessionBusAutolaunch, TheProgramsTheApplicationStartsGetTheUsersOwnBusAddressNotTheOneLeadingNowhere) {
    const TemporaryDirectory folder;
    fs::create_directories(folder.path() / "run");
    const testing::ScopedVariable address{"DBUS_SESSION_BUS_ADDRESS"}, runtime{"XDG_RUNTIME_DIR"};
    ::setenv("XDG_RUNTIME_DIR", (folder.path() / "run").c_str(), 1);
    const std::string nowhere(SessionBusAutolaunch::noBusAddress);
    // None named, and one named empty: the process reaches no bus, its children get what the user had.
    for (const std::optional<std::string>& users :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        if (users)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", users->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        SessionBusAutolaunch::exportBeforeThreads();
        EXPECT_TRUE(SessionBusAutolaunch::sessionHasNoBus());
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nowhere);
        EXPECT_EQ(childsVariable("DBUS_SESSION_BUS_ADDRESS"), users);
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nowhere) << "the process keeps its own";
        inheritByChildren("DBUS_SESSION_BUS_ADDRESS");
    }
    // A session with its bus: the process and its children share it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus", 1);
    SessionBusAutolaunch::exportBeforeThreads();
    EXPECT_EQ(childsVariable("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1/bus");
}

} // namespace
} // namespace vidav
