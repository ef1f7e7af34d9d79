// A tmux server of a test's own, on a socket in a temporary folder, with the default server moved away
// from the user's too.
#pragma once

#include "TestSupport.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vidav::testing {

/// tmux on a socket of the test's own, its default server moved away from the user's too.
class PrivateTmux {
public:
    PrivateTmux() : tmuxTmp_("TMUX_TMPDIR"), tmux_("TMUX") {
        ::setenv("TMUX_TMPDIR", (folder_.path() / "default").c_str(), 1);
        std::filesystem::create_directories(folder_.path() / "default");
        ::unsetenv("TMUX");
        // Two windows of two panes each.
        EXPECT_TRUE(run({"-f", "/dev/null", "new-session", "-d", "-s", "work", "-x", "80", "-y", "24"}));
        EXPECT_TRUE(run({"split-window", "-t", "work:0"}));
        EXPECT_TRUE(run({"new-window", "-t", "work"}));
        EXPECT_TRUE(run({"split-window", "-t", "work:1"}));
        EXPECT_TRUE(run({"select-window", "-t", "work:0"}));
        EXPECT_TRUE(run({"select-pane", "-t", "work:0.0"}));
    }
    ~PrivateTmux() { (void)run({"kill-server"}); }

    std::string socket() const { return (folder_.path() / "tmux.sock").string(); }
    /// What a shell in the session sees as TMUX: socket, server pid, session index.
    std::string tmuxValue() {
        return socket() + "," + trimmed(run({"display-message", "-p", "#{pid}"}).value_or("")) + ",0";
    }

    std::optional<std::string> run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-S", socket()});
        return ProcessRunner::run("/usr/bin/tmux", arguments, std::nullopt, 10);
    }
    std::string shown(const std::string& format, const std::vector<std::string>& target) const {
        std::vector<std::string> arguments{"display-message", "-p"};
        arguments.insert(arguments.end(), target.begin(), target.end());
        arguments.push_back(format);
        return trimmed(run(arguments).value_or(""));
    }

private:
    TemporaryDirectory folder_{"vidav-tmux"};
    ScopedVariable tmuxTmp_;
    ScopedVariable tmux_;
};

} // namespace vidav::testing
