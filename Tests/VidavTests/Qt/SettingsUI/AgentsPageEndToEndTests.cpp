// The built application on a private desktop, its Agents page driven with xdotool as a person would: Codex,
// present and off, reads "Codex detected · Enable"; the blue "Enable" writes Codex's hooks.json and turns
// the hooks feature on in config.toml; the command it wrote, run as Codex runs it, gives a Codex card; the
// switch takes our entries out again and leaves the user's own; Claude's sessions switch is stored and leaves
// Claude's file alone; Reinstall and Uninstall report on the status line. The files are judged by python3's
// own parsers.
#include "../../Installer/PythonCheck.h"
#include "SettingsWindowDesktop.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "Vidav/SettingsUI/SettingsInk.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class AgentsPageEndToEnd : public testing::SettingsWindowDesktop {
protected:
    AgentsPageEndToEnd() {
        std::filesystem::remove_all(codexHome());
        std::filesystem::create_directories(codexHome());
        // The user's own Codex configuration, which our switch must leave as it found it.
        testing::writeFile(codexHome() / "config.toml", "model = \"o3\"\n\n[features]\nweb_search = true\n");
    }
    ~AgentsPageEndToEnd() override {
        // The shell that ran the hooks waits in `sleep`; it ends with the test.
        const std::filesystem::path pidFile = std::filesystem::path(std::getenv("HOME")) / "codex-hooks.pid";
        if (std::filesystem::exists(pidFile))
            if (const int pid = std::atoi(testing::readFile(pidFile).c_str()); pid > 1)
                ::kill(pid, SIGTERM);
        std::filesystem::remove_all(codexHome());
    }

    static std::filesystem::path codexHome() { return std::filesystem::path(std::getenv("HOME")) / ".codex"; }
    /// The detail pane of the window: right of the sidebar.
    QRect detail() const {
        const QRect window = windowGeometry(settings);
        return QRect(window.x() + 200, window.y(), window.width() - 200, window.height());
    }
    /// Waits for `colour` in `area` of the screen; the lowest place drawn in it.
    std::optional<QPoint> lookFor(const std::string& name, QColor colour, const QRect& area) {
        std::optional<QPoint> found;
        (void)testing::waitForLooking(
            [&] {
                const auto spots = findColour(shot(name), area, colour);
                if (!spots.empty())
                    found = spots.back();
                return found.has_value();
            },
            30s);
        return found;
    }
    /// Waits until the lowest place drawn in `colour` in the pane is where `looks` wants it.
    bool linkMoves(const std::string& name, QColor colour, QPoint, const std::function<bool(QPoint)>& looks) {
        return testing::waitForLooking(
            [&] {
                const auto spots = findColour(shot(name), detail(), colour);
                return !spots.empty() && looks(spots.back());
            },
            30s);
    }
    bool pythonAccepts(const std::string& program, const std::filesystem::path& file) {
        const auto result = testing::runPython(program, {testing::readFile(file)});
        EXPECT_EQ(result.status, 0) << result.output;
        return result.status == 0;
    }
    /// Whether hooks.json holds a hook of ours for every Codex event.
    bool codexHooksOurs() {
        std::string events;
        const std::optional<CLIConfig> codex = ConfigInstaller::builtInCLI("codex");
        for (const auto& [event, timeout] : codex->events)
            events += "'" + event + "',";
        const auto result = testing::runPython(
            "import json,sys\nd=json.load(open(sys.argv[1]))['hooks']\n"
            "assert all(any('.vidav/' in h['command'] for g in d[e] for h in g['hooks']) for e in [" +
                events + "])",
            {testing::readFile(codexHome() / "hooks.json")});
        return result.status == 0;
    }

    /// Runs the SessionStart command hooks.json names, as Codex runs it (through sh, the payload on standard
    /// input), then the prompt's, from a shell that stays until the end of the test; whether a Codex card for
    /// the session reaches the sessions file.
    bool codexHookMakesACard() {
        const auto hooks = parseJSON(testing::readFile(codexHome() / "hooks.json"));
        if (!hooks)
            return false;
        const std::string command =
            (*hooks)["hooks"]["SessionStart"][0]["hooks"][0]["command"].get<std::string>();
        const std::filesystem::path home = std::getenv("HOME");
        const std::filesystem::path rollout =
            codexHome() / "sessions/2026/12/18/rollout-e2e-codex-card.jsonl";
        std::filesystem::create_directories(rollout.parent_path());
        // The first record as Codex 0.177.3 writes it for a session started in a terminal.
        testing::writeFile(rollout,
                           R"({"timestamp":"2026-12-18T02:36:30.000Z","type":"session_meta","payload":{)"
                           R"("id":"e2e-codex-card","cwd":")" +
                               home.string() + R"(","originator":"codex_cli_rs","source":"cli"}})" + "\n");
        const auto payload = [&](const std::string& event, const std::string& extra) {
            return R"({"session_id":"e2e-codex-card","transcript_path":")" + rollout.string() +
                   R"(","cwd":")" + home.string() + R"(","hook_event_name":")" + event +
                   R"(","model":"gpt-5","permission_mode":"default")" + extra + "}";
        };
        testing::writeFile(home / "start.json", payload("SessionStart", R"(,"source":"startup")"));
        testing::writeFile(home / "prompt.json", payload("UserPromptSubmit", R"(,"prompt":"make a file")"));
        testing::writeFile(home / "codex-hooks.sh",
                           "echo $$ > '" + (home / "codex-hooks.pid").string() + "'\n" + command + " < '" +
                               (home / "start.json").string() + "'\n" + command + " < '" +
                               (home / "prompt.json").string() + "'\nexec sleep 120\n");
        if (std::system(("sh '" + (home / "codex-hooks.sh").string() + "' > /dev/null 2>&1 &").c_str()) != 0)
            return false;
        const std::filesystem::path sessions = home / ".vidav" / SessionPersistence::fileName;
        return testing::waitForLooking(
            [&] {
                if (!std::filesystem::exists(sessions))
                    return false;
                const auto records = SessionPersistence::decodeRecords(testing::readFile(sessions));
                return records && std::ranges::any_of(*records, [](const PersistedSession& record) {
                           return record.sessionId == "e2e-codex-card" && record.source == "codex";
                       });
            },
            30s);
    }
    std::string settings;
};

TEST_F(AgentsPageEndToEnd, CodexEnableWritesItsHooksAndTheSwitchTakesThemOutLeavingTheUsersOwn) {
    ASSERT_NO_FATAL_FAILURE(openFromIdleGear("agents-e2e"));
    settings = seen[0].first;
    shotOnceDrawn("agents-e2e-opened", settings);
    ASSERT_TRUE(openPage(settings, "Agents")) << titleOf(settings);
    EXPECT_FALSE(std::filesystem::exists(codexHome() / "hooks.json"));

    // Codex present and off: its row offers "Enable", the lowest link (Claude's row above shows its file, the
    // launch having installed its hooks).
    const QColor link = QmlVidavTheme::color(SettingsInk::link());
    const auto enable = lookFor("agents-e2e-codex-detected", link, detail());
    ASSERT_TRUE(enable.has_value()) << "no Enable link on the Agents page";
    clickAt(*enable);
    // The install writes hooks.json first, then the switch in config.toml: enabled once both say so.
    const std::string switchedOn =
        "import tomllib,sys; d=tomllib.load(open(sys.argv[1],'rb'));"
        "assert d['features']['hooks'] is True and d['features']['web_search'] is True "
        "and d['model']=='o3'";
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            return std::filesystem::exists(codexHome() / "hooks.json") && codexHooksOurs() &&
                   testing::runPython(switchedOn, {testing::readFile(codexHome() / "config.toml")}).status ==
                       0;
        },
        60s));
    EXPECT_TRUE(pythonAccepts(switchedOn, codexHome() / "config.toml"));
    // Installed: the row shows its file, with the blue arrow further right than "Enable" was.
    EXPECT_TRUE(linkMoves("agents-e2e-codex-enabled", link, *enable, [&](QPoint spot) {
        return std::abs(spot.y() - enable->y()) < 6 && spot.x() > enable->x() + 8;
    }));

    // That command, run as Codex runs it, gives a Codex card.
    EXPECT_TRUE(codexHookMakesACard()) << "no Codex card in the sessions file";
    shot("agents-e2e-codex-card");

    // The switch, at the row's right, takes our entries out and leaves the user's.
    const QRect pane = detail();
    clickAt(QPoint(pane.right() - 60, enable->y() - 7));
    ASSERT_TRUE(testing::waitForLooking([&] { return !codexHooksOurs(); }, 60s));
    EXPECT_TRUE(pythonAccepts("import json,sys; t=json.dumps(json.load(open(sys.argv[1])));"
                              "assert '.vidav/' not in t",
                              codexHome() / "hooks.json"));
    EXPECT_TRUE(pythonAccepts("import tomllib,sys; d=tomllib.load(open(sys.argv[1],'rb'));"
                              "assert d['features']['web_search'] is True and d['model']=='o3'",
                              codexHome() / "config.toml"));
    EXPECT_TRUE(linkMoves("agents-e2e-codex-off", link, *enable, [&](QPoint spot) {
        return std::abs(spot.y() - enable->y()) < 6 && std::abs(spot.x() - enable->x()) < 6;
    })) << "Enable is back";

    // Claude's sessions switch, on its row above Codex's (66 pixels up), is stored at once and leaves
    // Claude's own file as it was.
    const std::filesystem::path home = std::getenv("HOME");
    const std::string claudeBefore = testing::readFile(home / ".claude/settings.json");
    clickAt(QPoint(pane.right() - 60, enable->y() - 7 - 66));
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            return testing::runPython("import json,sys; d=json.load(open(sys.argv[1]));"
                                      "assert d['cli_enabled_claude'] is False",
                                      {testing::readFile(home / ".config/vidav/settings.json")})
                       .status == 0;
        },
        30s))
        << testing::readFile(home / ".config/vidav/settings.json");
    EXPECT_EQ(testing::readFile(home / ".claude/settings.json"), claudeBefore);
    shot("agents-e2e-claude-sessions-off");

    // Management, below the agents: the wheel over the pane, a notch at a time, until the red Uninstall is in
    // view with room below it and the page has come to rest (more settings follow it further down).
    std::optional<QPoint> uninstall;
    for (int turn = 0; turn < 150 && !uninstall; ++turn) {
        desktop.run("xdotool mousemove " + std::to_string(pane.center().x()) + " " +
                    std::to_string(pane.center().y()) + " click 5");
        QImage before;
        (void)testing::waitForLooking(
            [&] {
                const QImage now = shot("agents-e2e-management").copy(pane);
                const bool still = now == before;
                before = now;
                return still;
            },
            30s);
        const auto spots =
            findColour(shot("agents-e2e-management"), pane, QmlVidavTheme::color(SettingsInk::errorMark()));
        if (!spots.empty() && spots.back().y() < pane.bottom() - 120)
            uninstall = spots.back();
    }
    // Uninstall, the red button, reports with the green mark and takes every hook of ours out; Reinstall
    // beside it reports again (the line's words change).
    ASSERT_TRUE(uninstall.has_value());
    clickAt(*uninstall);
    const QColor success = QmlVidavTheme::color(SettingsInk::successMark());
    const QRect below(pane.x(), uninstall->y() + 10, pane.width(), 60);
    ASSERT_TRUE(lookFor("agents-e2e-uninstalled", success, below).has_value()) << "no status line";
    const std::filesystem::path claude = std::filesystem::path(std::getenv("HOME")) / ".claude/settings.json";
    if (std::filesystem::exists(claude)) {
        EXPECT_TRUE(pythonAccepts("import json,sys; t=json.dumps(json.load(open(sys.argv[1])));"
                                  "assert '.vidav/' not in t",
                                  claude));
    }
    const QImage uninstalled = shot("agents-e2e-uninstalled").copy(below);
    clickAt(QPoint(pane.x() + pane.width() / 4, uninstall->y()));
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            const QImage now = shot("agents-e2e-reinstalled");
            return now.copy(below) != uninstalled && !findColour(now, below, success).empty();
        },
        30s));
    shotOnceDrawn("agents-e2e-final", settings);
}

} // namespace
} // namespace vidav
