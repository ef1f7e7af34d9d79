// Terminal tools for the jump tests: a stand-in that logs its calls and prints a recorded list, and a real
// kitty listening on a socket of the test's own.
#pragma once

#include "TestSupport.h"
#include "Vidav/Jump/DesktopTerminalRoutes.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vidav::testing {

/// A tool that logs each call's arguments, one line each, and answers list requests (kitty's "ls" among
/// them) with a recorded list.
struct LoggingTool {
    TemporaryDirectory folder{"vidav-tool"};
    std::filesystem::path log = folder.path() / "calls.log";

    LoggingTool(const std::string& name, const std::string& listing, int activateStatus = 0) {
        writeFile(folder.path() / "listing.json", listing);
        const auto path = folder.path() / name;
        writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log.string() +
                            "'\ncase \"$*\" in\n*list*|*\\ ls) cat '" +
                            (folder.path() / "listing.json").string() + "' ;;\n*activate-pane*) exit " +
                            std::to_string(activateStatus) + " ;;\nesac\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ToolSearch search() const { return ToolSearch{.standardFolders = {folder.path().string()}}; }
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::string all = std::filesystem::exists(log) ? readFile(log) : "";
        for (std::size_t at = 0; at < all.size();) {
            const auto end = all.find('\n', at);
            lines.push_back(all.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
};

/// A real kitty listening on a socket of the test's own, on a desktop of its own.
class KittyDesktop {
public:
    KittyDesktop() {
        std::filesystem::create_directories(folder.path() / "p/app2");
        std::filesystem::create_directories(folder.path() / "p/app");
        kitty =
            desktop.startClient({"kitty", "--config", "NONE", "-o", "allow_remote_control=yes", "--listen-on",
                                 address(), "--directory", folder.path().string(), "/bin/sh"});
        EXPECT_TRUE(desktop.awaitManagedWindows(1));
        EXPECT_TRUE(desktop.awaitDesktop([&] { return ls().has_value(); }));
    }

    std::string address() const { return "unix:" + (folder.path() / "kitty.sock").string(); }
    std::optional<std::string> remote(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"@", "--to", address()});
        return ProcessRunner::run("/usr/bin/kitty", arguments, std::nullopt, 10);
    }
    std::optional<JSONValue> ls() const {
        const auto output = remote({"ls"});
        if (!output)
            return std::nullopt;
        auto parsed = parseJSON(*output);
        return parsed ? std::optional<JSONValue>(std::move(*parsed)) : std::nullopt;
    }
    /// A new tab running a shell in `folder`, titled `title`; its window's id.
    std::string launchTab(const std::string& cwd, const std::string& title) const {
        return trimmed(
            remote({"launch", "--type=tab", "--cwd=" + cwd, "--tab-title=" + title, "/bin/sh"}).value_or(""));
    }
    /// The id of the window in the active tab of the first OS window.
    std::string activeWindow() const {
        const auto listing = ls();
        if (!listing || !listing->is_array() || listing->empty())
            return "";
        for (const JSONValue& tab : (*listing)[0]["tabs"])
            if (tab.value("is_active_tab", false) && !tab["windows"].empty())
                return std::to_string(tab["windows"][0].value("id", 0));
        return "";
    }

    TemporaryDirectory folder{"vidav-kitty"};
    XvfbDisplay desktop{{.windowManager = true}};
    pid_t kitty = 0;
};

} // namespace vidav::testing
