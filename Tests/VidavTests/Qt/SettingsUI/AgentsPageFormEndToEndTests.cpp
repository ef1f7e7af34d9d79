// The built application on a private desktop, the lower half of its Agents page used as a person would: the
// add form filled by typing with xdotool writes the new agent's hooks into its file (judged by python3's
// json), and the command written, run as the agent runs it, gives a card of that agent; the settings search
// then finds Agents by the agent's name; the trash button takes the entries out again. A tool switched on in
// the auto-approve section makes the real bridge's permission request for it come back allowed at once, and
// the webhook switch shows its fields, and after a relaunch with no keyring, which kept no URL, reads off and
// says why. What the page shows is read from the application's accessibility tree,
// where the pointer must go too.
#include "../../HookServer/HookServerHarness.h"
#include "SettingsTreeDesktop.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::AccessibleNode;

class AgentsPageFormEndToEnd : public testing::SettingsTreeDesktop {
protected:
    void openSettings() { SettingsTreeDesktop::openSettings("agents-form-e2e"); }

    bool pythonAccepts(const std::string& program, const std::filesystem::path& file) {
        const auto result = testing::runPython(program, {testing::readFile(file)});
        EXPECT_EQ(result.status, 0) << result.output;
        return result.status == 0;
    }

    ~AgentsPageFormEndToEnd() override {
        // Each waiting shell reads one line and ends.
        const int release = ::open(hookRelease().c_str(), O_WRONLY | O_NONBLOCK);
        if (release < 0)
            return;
        for (int shell = 0; shell < hookShells; ++shell)
            (void)!::write(release, "\n", 1);
        ::close(release);
    }

    /// Runs `command` from a shell with `payload` on standard input, as an agent runs its hook, in the
    /// background; true once it has ended. The shell stands for the agent, the hook's parent, whose process
    /// the card follows: it stays until the test ends, as an agent outlives its hook, since the card of an
    /// agent that has ended is taken away a few seconds later, maybe before the sessions file is written.
    bool runHook(const std::string& command, const std::string& payload) {
        const std::filesystem::path input = home() / "hook-input.json";
        const std::filesystem::path ended = home() / "hook-ended";
        std::filesystem::remove(ended);
        testing::writeFile(input, payload);
        if (!std::filesystem::exists(hookRelease()) && ::mkfifo(hookRelease().c_str(), 0600) != 0)
            return false;
        // The shell holds its end of the pipe open before the hook runs, so the destructor's line always
        // finds a reader once the hook has ended.
        testing::writeFile(home() / "hook.sh", "exec 3<> '" + hookRelease().string() + "'\n" + command +
                                                   " < '" + input.string() + "' > /dev/null 2>&1\ntouch '" +
                                                   ended.string() + "'\nread -r _ <&3\n");
        if (std::system(("sh '" + (home() / "hook.sh").string() + "' > /dev/null 2>&1 &").c_str()) != 0)
            return false;
        ++hookShells;
        return testing::waitForLooking([&] { return std::filesystem::exists(ended); }, 60s);
    }
    static std::filesystem::path hookRelease() { return home() / "hook-release"; }

    int hookShells = 0;
};

TEST_F(AgentsPageFormEndToEnd, TheFormAddsAnAgentWhoseHooksMakeACardAndAnAutoApprovedToolIsAllowedAtOnce) {
    const std::filesystem::path config = home() / ".mytool/settings.json";
    std::filesystem::create_directories(config.parent_path());
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(openPage(settings, "Agents")) << titleOf(settings);

    // The empty list, then the form filled by typing.
    ASSERT_TRUE(bringIntoView("No custom CLI configured").has_value()) << dump();
    shot("agents-form-e2e-empty");
    ASSERT_NO_FATAL_FAILURE(typeInto("Name", "My Tool"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Source", "mytool"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Config path", config.string()));
    ASSERT_NO_FATAL_FAILURE(clickNode("Add Custom CLI", "button"));
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            return std::filesystem::exists(config) &&
                   testing::runPython("import json,sys; d=json.load(open(sys.argv[1]));"
                                      "c=d['hooks']['SessionStart'][0]['hooks'][0]['command'];"
                                      "assert '.vidav/' in c and 'mytool' in c",
                                      {testing::readFile(config)})
                           .status == 0;
        },
        60s))
        << (std::filesystem::exists(config) ? testing::readFile(config) : "no file");
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("Custom CLI saved"); }, 30s));
    EXPECT_TRUE(shows("My Tool"));
    EXPECT_TRUE(shows("mytool \u00B7 " + config.string()));
    // The settings file is written on the save queue, after the page shows the change.
    EXPECT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['cli_enabled_mytool'] is True"); }, 30s));
    ASSERT_TRUE(bringIntoView("Remove My Tool", "button").has_value());
    shot("agents-form-e2e-one-agent");

    // The command written, run as the agent runs it, gives a card of the new agent.
    const auto hooks = parseJSON(testing::readFile(config));
    ASSERT_TRUE(hooks.has_value());
    const std::string command =
        (*hooks)["hooks"]["SessionStart"][0]["hooks"][0]["command"].get<std::string>();
    ASSERT_TRUE(
        runHook(command, R"({"hook_event_name":"SessionStart","session_id":"e2e-mytool-card","cwd":")" +
                             home().string() + R"(","source":"startup"})"));
    const std::filesystem::path sessions = home() / ".vidav" / SessionPersistence::fileName;
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            if (!std::filesystem::exists(sessions))
                return false;
            const auto records = SessionPersistence::decodeRecords(testing::readFile(sessions));
            return records && std::ranges::any_of(*records, [](const PersistedSession& record) {
                       return record.sessionId == "e2e-mytool-card" && record.source == "mytool";
                   });
        },
        30s))
        << "no card of the new agent in the sessions file";
    shot("agents-form-e2e-card");

    // The settings search finds Agents by the new agent's name.
    const QRect window = windowGeometry(settings);
    const auto search = find([&](const AccessibleNode& node) {
        return node.showing && node.role.find("text") != std::string::npos && node.x < window.x() + 200 &&
               node.width > 0;
    });
    ASSERT_TRUE(search.has_value()) << "no search field in the sidebar";
    clickAt(QPoint(search->x + search->width / 2, search->y + search->height / 2));
    desktop.run("xdotool type --delay 20 -- 'My Tool'");
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            return onScreen("Agents", "list item") && !onScreen("General", "list item") &&
                   !onScreen("Sound", "list item");
        },
        30s));
    shot("agents-form-e2e-search");
    desktop.run("xdotool key ctrl+a BackSpace");
    ASSERT_TRUE(testing::waitForLooking([&] { return onScreen("General", "list item"); }, 30s));

    // The trash button takes our entries out and forgets the agent.
    ASSERT_NO_FATAL_FAILURE(clickNode("Remove My Tool", "button"));
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            return testing::runPython("import json,sys; t=json.dumps(json.load(open(sys.argv[1])));"
                                      "assert '.vidav/' not in t",
                                      {testing::readFile(config)})
                       .status == 0;
        },
        60s));
    EXPECT_TRUE(testing::waitForLooking([&] { return shows("No custom CLI configured"); }, 30s));
    EXPECT_FALSE(shows("Remove My Tool", "button"));

    // A tool switched on in the auto-approve section: the real bridge's ask for it comes back allowed, and
    // no card waits for an answer.
    ASSERT_NO_FATAL_FAILURE(clickNode("TaskGet"));
    ASSERT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['autoApproveTools']=='TaskGet'"); }, 30s));
    testing::BridgeChild bridge({"--source", "claude"},
                                R"({"hook_event_name":"PermissionRequest","session_id":"e2e-ask","cwd":")" +
                                    home().string() +
                                    R"(","tool_name":"TaskGet","tool_input":{"taskId":"1"}})");
    ASSERT_TRUE(testing::waitForLooking([&] { return bridge.exited(); }, 30s)) << "the ask was held";
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge.standardOutput();

    // The webhook switch shows its two fields.
    ASSERT_NO_FATAL_FAILURE(clickNode("Forward hook events"));
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("Webhook URL", "text"); }, 30s));
    EXPECT_TRUE(shows("Event filter", "text"));
    EXPECT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['webhookEnabled'] is True"); }, 30s));
    // The address is a secret: typed in, it never reaches the settings file (no keyring answers on this
    // desktop, so it lasts this run), while the filter typed after it does.
    ASSERT_NO_FATAL_FAILURE(typeInto("Webhook URL", "http://127.0.0.1:9/hooks?token=s3cr3t"));
    ASSERT_NO_FATAL_FAILURE(typeInto("Event filter", "Stop"));
    ASSERT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['webhookEventFilter']=='Stop'"); }, 30s));
    EXPECT_TRUE(settingsSay("assert 'webhookURL' not in d and 's3cr3t' not in json.dumps(d)"));
    ASSERT_TRUE(
        bringIntoView("Comma-separated event names (PreToolUse or pre_tool_use). Empty forwards every "
                      "event.")
            .has_value());
    shot("agents-form-e2e-webhook-on");
    EXPECT_TRUE(shows("The keyring cannot be reached: until it is back, this URL will not be kept after "
                      "quitting."))
        << dump();

    // After a relaunch with no keyring there is no URL: the switch reads off and the page says why, though
    // the setting left on stays stored; turned on again, the switch shows the fields to type it in.
    // Nothing was kept in the keyring, and the page does not say something was.
    const std::string unread = "Off: the keyring cannot be reached, so no webhook URL could be read from it. "
                               "Turn forwarding on and type the URL to use it in this run.";
    desktop.stopClient(app);
    app = -1;
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(openPage(settings, "Agents")) << titleOf(settings);
    ASSERT_TRUE(bringIntoView(unread).has_value()) << dump();
    EXPECT_FALSE(shows("Webhook URL", "text"));
    EXPECT_TRUE(settingsSay("assert d['webhookEnabled'] is True"));
    shot("agents-form-e2e-webhook-after-relaunch");
    ASSERT_NO_FATAL_FAILURE(clickNode("Forward hook events"));
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("Webhook URL", "text"); }, 30s)) << dump();
    EXPECT_FALSE(shows(unread));
}

} // namespace
} // namespace vidav
