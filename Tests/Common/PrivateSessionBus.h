// A session bus of a test's own: a dbus-daemon on a socket in a temporary folder that starts no service by
// itself, named in this process's DBUS_SESSION_BUS_ADDRESS from its start to its end, and stand-in services
// (scripts in Tests/Fixtures) on it that say "ready" and then answer the commands written to them.
#pragma once

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vidav::testing {

/// A child of the test's, ended (SIGTERM) and reaped when it goes.
class TestChild {
public:
    TestChild() = default;
    explicit TestChild(StartedChild child) : child_(child) {}
    ~TestChild() { end(); }
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;
    TestChild(TestChild&& other) noexcept : child_(std::exchange(other.child_, StartedChild{})) {}
    TestChild& operator=(TestChild&& other) noexcept {
        end();
        child_ = std::exchange(other.child_, StartedChild{});
        return *this;
    }

    bool running() const { return child_.pid > 0; }
    /// Writes `text` to its standard input.
    bool write(const std::string& text) const {
        return child_.standardInput >= 0 &&
               ::write(child_.standardInput, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    /// Its next line of output, waited for up to `limit`; empty when none came.
    std::string nextLine(std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        std::string line;
        pollfd waiting{child_.standardOutput, POLLIN, 0};
        char byte = 0;
        while (::poll(&waiting, 1, static_cast<int>(limit.count())) == 1 &&
               ::read(child_.standardOutput, &byte, 1) == 1 && byte != '\n')
            line += byte;
        return line;
    }
    /// Writes `command` and whether the answer is "done <command>".
    bool carryOut(const std::string& command) const {
        return write(command + "\n") && nextLine() == "done " + command;
    }
    /// Closes its standard input.
    void closeInput() {
        if (child_.standardInput >= 0)
            ::close(std::exchange(child_.standardInput, -1));
    }

private:
    void end() {
        if (child_.pid <= 0)
            return;
        signalChild(child_.pidfd, SIGTERM);
        (void)reapChild(child_.pid);
        for (int fd : {child_.pidfd, child_.standardOutput, child_.standardInput})
            if (fd >= 0)
                ::close(fd);
        child_ = {};
    }

    StartedChild child_;
};

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        ::mkdir((folder.path() / "run").c_str(), 0700);
        writeFile(folder.path() / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:path=" +
                      (folder.path() / "bus").string() +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                      "<allow own=\"*\"/></policy></busconfig>\n");
        auto bus = startChild(
            {"/usr/bin/dbus-daemon",
             {"--config-file=" + (folder.path() / "bus.conf").string(), "--nofork", "--print-address=1"},
             {}},
            ChildOutput::pipe, ChildOutput::nullDevice);
        if (!bus)
            return;
        daemon_ = TestChild(*bus);
        // The address is printed once the daemon listens.
        address = daemon_.nextLine();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    /// What a program needs to reach this bus, over this process's own environment.
    std::vector<std::string> environment() const {
        return environmentWith({{"DBUS_SESSION_BUS_ADDRESS", address},
                                {"HOME", folder.path().string()},
                                {"XDG_DATA_HOME", (folder.path() / "data").string()},
                                {"XDG_RUNTIME_DIR", (folder.path() / "run").string()}});
    }

    /// Starts the stand-in script `script` (in Tests/Fixtures) on the bus, its standard input a pipe; not
    /// running when it did not start or did not say "ready".
    TestChild standIn(const std::string& script) const {
        auto started =
            startChild({"/usr/bin/python3", {std::string(paths::ownFixtures) + "/" + script}, environment()},
                       ChildOutput::pipe, ChildOutput::nullDevice, ChildInput::pipe);
        if (!started)
            return {};
        TestChild child(*started);
        return child.nextLine() == "ready" ? std::move(child) : TestChild{};
    }

    TemporaryDirectory folder{"vidav-bus"};
    std::string address;

private:
    // What the process named before is named again once the bus is gone.
    ScopedVariable namedBefore_{"DBUS_SESSION_BUS_ADDRESS"};
    TestChild daemon_;
};

} // namespace vidav::testing
