#include "Vidav/Platform/SessionBusAutolaunch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

/// A dbus-launch that notes its arguments and answers with `answer` (a shell command).
fs::path fakeLauncher(const fs::path& folder, const std::string& answer) {
    const fs::path program = folder / "dbus-launch";
    writeFile(program, "#!/bin/sh\necho \"$@\" >> '" + (folder / "runs").string() + "'\n" + answer + "\n");
    ::chmod(program.c_str(), 0700);
    return program;
}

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

TEST(SessionBusAutolaunch, TheDisplaysBusIsAskedOfDbusLaunchOnlyWhereNoBusIsKnown) {
    const TemporaryDirectory folder;
    const fs::path runtime = folder.path() / "run";
    fs::create_directories(runtime);
    const std::string binaryAnswer = "printf 'unix:path=/tmp/dbus-x,guid=42\\000\\001\\002\\003\\004'";
    const EnvironmentVariables display{{"DISPLAY", ":7"}, {"XDG_RUNTIME_DIR", runtime.string()}};
    struct Row {
        std::string name;
        EnvironmentVariables environment;
        std::string answer;
        std::string machineId;
        std::optional<std::string> address;
        bool asked;
    };
    EnvironmentVariables named = display;
    named["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/1/bus";
    EnvironmentVariables headless = display;
    headless.erase("DISPLAY");
    const Row rows[] = {
        {"a display without a bus", display, binaryAnswer, "abc", "unix:path=/tmp/dbus-x,guid=42", true},
        {"the variable names a bus", named, binaryAnswer, "abc", std::nullopt, false},
        {"no X display to launch for", headless, binaryAnswer, "abc", std::nullopt, false},
        {"no machine id", display, binaryAnswer, "", std::nullopt, false},
        {"dbus-launch fails", display, "exit 1", "abc", std::nullopt, true},
        {"dbus-launch says nothing", display, "true", "abc", std::nullopt, true},
        {"dbus-launch answers no address", display, "echo 'Autolaunch error: X11 initialization failed.'",
         "abc", std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(folder.path() / "runs");
        const SessionBusAutolaunch::Launcher launcher{.program = fakeLauncher(folder.path(), row.answer),
                                                      .machineId = row.machineId,
                                                      .timeoutSeconds = 60};
        EXPECT_EQ(SessionBusAutolaunch::address(row.environment, launcher), row.address);
        EXPECT_EQ(fs::exists(folder.path() / "runs"), row.asked);
        if (row.asked) {
            EXPECT_EQ(readFile(folder.path() / "runs"),
                      "--autolaunch=" + row.machineId + " --binary-syntax --close-stderr\n");
        }
    }

    // The user's bus in the runtime folder is the one libdbus takes: nothing is launched beside it.
    const int bus = listenAt(runtime / "bus");
    fs::remove(folder.path() / "runs");
    const SessionBusAutolaunch::Launcher launcher{.program = fakeLauncher(folder.path(), binaryAnswer),
                                                  .machineId = "abc"};
    EXPECT_EQ(SessionBusAutolaunch::address(display, launcher), std::nullopt);
    EXPECT_FALSE(fs::exists(folder.path() / "runs"));
    ::close(bus);
}

TEST(SessionBusAutolaunch, TheSystemsLauncherIsTheDbusLaunchOnThePath) {
    const TemporaryDirectory folder;
    const fs::path first = folder.path() / "first";
    const fs::path second = folder.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    fakeLauncher(second, "true");
    const auto launcher = SessionBusAutolaunch::systemLauncher(
        {{"PATH", "relative:" + first.string() + ":" + second.string() + ":/usr/bin"}});
    if (!fs::exists("/var/lib/dbus/machine-id") && !fs::exists("/etc/machine-id")) {
        EXPECT_EQ(launcher, std::nullopt);
        return;
    }
    ASSERT_TRUE(launcher.has_value());
    EXPECT_EQ(launcher->program, (second / "dbus-launch").string());
    EXPECT_FALSE(launcher->machineId.empty());
    EXPECT_EQ(SessionBusAutolaunch::systemLauncher({{"PATH", first.string()}}), std::nullopt);
}

} // namespace
} // namespace vidav
