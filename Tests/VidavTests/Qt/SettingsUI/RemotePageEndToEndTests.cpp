// The built application on a private desktop, its Remote page driven with xdotool as a person would, against
// a real sshd on loopback: the form typed in and Add pressed gives a stored host and no ssh; Connect reaches
// the sshd, installs our hook in the far side's home and opens the forward; Disconnect closes it; a host
// whose sshd has gone fails. The page is judged by what it draws (its white fields and buttons), the host by
// settings.json read by python3, and the connection by what it leaves on the far side.
#include "../../Installer/PythonCheck.h"
#include "../../Remote/RemoteTestSupport.h"
#include "SettingsWindowDesktop.h"
#include "Vidav/Remote/RemoteInstaller.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

/// A stretch of one screen line drawn white: where a field's or a button's face is.
struct RemotePageWhiteRun {
    int start = 0;
    int length = 0;
};

std::vector<RemotePageWhiteRun> remotePageWhiteRuns(const QImage& image, int y, int left, int right) {
    std::vector<RemotePageWhiteRun> runs;
    int start = -1;
    for (int x = left; x <= right + 1; ++x) {
        const bool white = x <= right && qRed(image.pixel(x, y)) >= 230 && qGreen(image.pixel(x, y)) >= 230 &&
                           qBlue(image.pixel(x, y)) >= 230;
        if (white && start < 0)
            start = x;
        if (!white && start >= 0) {
            runs.push_back({start, x - start});
            start = -1;
        }
    }
    return runs;
}

/// A band of neighbouring white screen lines: its first and last line, and the runs of its second, above any
/// text the field or button holds.
struct RemotePageBand {
    int top = 0;
    int bottom = 0;
    std::vector<RemotePageWhiteRun> runs;
    int centreY() const { return (top + bottom) / 2; }
};

class RemotePageEndToEnd : public testing::SettingsWindowDesktop {
protected:
    RemotePageEndToEnd() {
        // The application runs this wrapper for ssh: it notes each run, then goes on to the sshd's own
        // wrapper, which trusts only that sshd's host key.
        ::setenv("VIDAV_SSH_PATH", sshWrapper().c_str(), 1);
    }
    ~RemotePageEndToEnd() override { ::unsetenv("VIDAV_SSH_PATH"); }

    void SetUp() override {
        if (::geteuid() != 0 || !std::filesystem::exists("/usr/sbin/sshd"))
            GTEST_SKIP() << "needs root and openssh-server";
        ASSERT_TRUE(sshd->up()) << sshd->log();
        testing::writeFile(sshWrapper(), "#!/bin/sh\necho \"$*\" >> '" + sshLog().string() + "'\nexec '" +
                                             sshd->ssh().string() + "' \"$@\"\n");
        std::filesystem::permissions(sshWrapper(), std::filesystem::perms::owner_all);
        std::filesystem::create_directories(sshd->remoteHome() / ".claude");
    }

    std::filesystem::path sshWrapper() const { return wrapperFolder.path() / "ssh"; }
    std::filesystem::path sshLog() const { return wrapperFolder.path() / "ssh.log"; }
    int sshRuns() const {
        if (!std::filesystem::exists(sshLog()))
            return 0;
        const std::string log = testing::readFile(sshLog());
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }
    /// Where the app's forward listens on the far side, which is this machine under the same user.
    static std::string remoteSocket() { return "/tmp/vidav-" + std::to_string(::geteuid()) + ".sock"; }

    std::filesystem::path remoteClaudeSettings() const {
        return sshd->remoteHome() / ".claude/settings.json";
    }
    /// What a connection leaves on the far side: the install's hook in Claude Code's settings there, naming
    /// the forward's socket, and the forward listening on it.
    bool farSideConnected() const {
        return testing::waitForLooking(
                   [&] {
                       return std::filesystem::exists(remoteClaudeSettings()) &&
                              testing::readFile(remoteClaudeSettings()).find(remoteSocket()) !=
                                  std::string::npos;
                   },
                   90s) &&
               testing::waitForLooking([&] { return testing::acceptsUnixConnections(remoteSocket()); }, 30s);
    }

    /// Opens the settings window from the panel's gear, then its Remote page from the sidebar.
    void openRemotePage(const std::string& prefix) {
        ASSERT_NO_FATAL_FAILURE(openFromIdleGear(prefix));
        settings = seen[0].first;
        shotOnceDrawn(prefix + "-opened", settings);
        ASSERT_TRUE(openPage(settings, "Remote")) << titleOf(settings);
    }

    QRect detail() const {
        const QRect window = windowGeometry(settings);
        // Inside the frame the window manager draws.
        return QRect(window.x() + 200, window.y(), window.width() - 200, window.height() - 8);
    }

    /// The page's white bands top to bottom: a field is one run wider than 200 pixels, a row of buttons
    /// several narrower ones.
    std::vector<RemotePageBand> bands(const QImage& image) const {
        const QRect pane = detail().intersected(image.rect());
        std::vector<RemotePageBand> found;
        std::vector<std::vector<RemotePageWhiteRun>> lines;
        int top = -1;
        const auto close = [&](int y) {
            if (top >= 0 && y - top >= 5)
                found.push_back({top, y - 1, lines[1]});
            top = -1;
            lines.clear();
        };
        for (int y = pane.top(); y <= pane.bottom(); ++y) {
            auto runs = remotePageWhiteRuns(image, y, pane.left(), pane.right());
            std::erase_if(runs, [](const RemotePageWhiteRun& run) { return run.length < 30; });
            if (runs.empty()) {
                close(y);
                continue;
            }
            if (top < 0)
                top = y;
            lines.push_back(std::move(runs));
        }
        close(pane.bottom() + 1);
        return found;
    }
    static bool isField(const RemotePageBand& band) {
        return band.runs.size() == 1 && band.runs[0].length >= 200;
    }
    static bool isButtonRow(const RemotePageBand& band) {
        return band.runs.size() == 3 &&
               std::ranges::all_of(band.runs, [](const auto& run) { return run.length < 200; });
    }
    std::vector<RemotePageBand> fields(const QImage& image) const {
        auto all = bands(image);
        std::erase_if(all, [](const RemotePageBand& band) { return !isField(band); });
        return all;
    }
    /// The first button of the host's row, Connect or Disconnect: the face, and the width of the dark label
    /// on it, which tells the two apart (the buttons are all as wide).
    struct RowButton {
        RemotePageWhiteRun face;
        int labelWidth = 0;
    };
    std::optional<RowButton> firstRowButton(const QImage& image) const {
        for (const auto& band : bands(image))
            if (isButtonRow(band)) {
                const RemotePageWhiteRun face = band.runs[0];
                int left = face.start + face.length, right = face.start;
                for (int y = band.bottom + 1; y < band.bottom + 12 && y < image.height(); ++y)
                    for (int x = face.start; x < face.start + face.length; ++x)
                        if (qGray(image.pixel(x, y)) < 128) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                        }
                return RowButton{face, right - left};
            }
        return std::nullopt;
    }
    std::optional<QPoint> firstRowButtonCentre(const QImage& image) const {
        for (const auto& band : bands(image))
            if (isButtonRow(band))
                return QPoint(band.runs[0].start + band.runs[0].length / 2, band.centreY());
        return std::nullopt;
    }
    /// Waits until the label of the host row's first button is as wide as `looks` wants; the shot `name`
    /// shows it.
    bool firstButtonLooks(const std::string& name, const std::function<bool(int)>& looks) {
        return testing::waitForLooking(
            [&] {
                const auto button = firstRowButton(shot(name));
                return button && looks(button->labelWidth);
            },
            60s);
    }

    void typeInto(const RemotePageBand& field, const std::string& text) {
        // Keys go where the keyboard is: on a loaded machine the window can take the click after the first
        // key, which then lands in the field before. So the keys wait until the field shows its caret.
        const QRect area(field.runs[0].start, field.top, field.runs[0].length, field.bottom - field.top + 1);
        const QImage before = shot("remote-e2e-typing").copy(area);
        clickAt(QPoint(field.runs[0].start + 20, field.centreY()));
        (void)testing::waitForLooking([&] { return shot("remote-e2e-typing").copy(area) != before; }, 15s);
        desktop.run("xdotool type --delay 15 " + shellQuoted(text));
    }

    /// Types the sshd's host into the empty form, the switch turned on when `autoConnect`, and presses Add.
    void fillTheForm(bool autoConnect) {
        std::vector<RemotePageBand> form;
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                form = fields(shot("remote-e2e-empty"));
                return form.size() == 7;
            },
            30s))
            << form.size();
        typeInto(form[0], "Loopback box");
        typeInto(form[1], " 127.0.0.1 ");
        typeInto(form[2], "root");
        typeInto(form[3], std::to_string(sshd->host().port.value_or(0)));
        typeInto(form[4], sshd->host().identityFile);
        // From the identity field the tab order goes on through SSH_AUTH_SOCK and the folder filter to the
        // switch, as a person tabbing through the form would.
        if (autoConnect)
            desktop.run("xdotool key --delay 60 Tab Tab Tab space");
        const QImage filled = shot(autoConnect ? "remote-e2e-filled-auto" : "remote-e2e-filled");
        // Add: the white button below the last field, narrower than a field and wider than the switch.
        std::optional<QPoint> add;
        for (const auto& band : bands(filled))
            if (band.top > form.back().bottom && band.runs.size() == 1 && band.runs[0].length >= 60 &&
                band.runs[0].length < 200)
                add = QPoint(band.runs[0].start + band.runs[0].length / 2, band.centreY());
        ASSERT_TRUE(add.has_value()) << "no Add button";
        clickAt(*add);
    }

    /// The hosts stored in settings.json, as python3 reads the file.
    std::string storedHosts() const {
        const auto result = testing::runPython(
            "import json,sys\nd=json.load(open(sys.argv[1])).get('remoteHosts', '[]')\n"
            "d=json.loads(d) if isinstance(d, str) else d\n"
            "print('|'.join('%s,%s,%s,%s,%s,%s,%s' % (h['name'], h['host'], h.get('user'), h.get('port'), "
            "h.get('identityFile'), h.get('autoConnect'), len(h['id'])) for h in d))",
            {std::filesystem::exists(FileSettingsBackend::standardPath())
                 ? testing::readFile(FileSettingsBackend::standardPath())
                 : std::string("{}")});
        EXPECT_EQ(result.status, 0) << result.output;
        std::string out = result.output;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    testing::TemporaryDirectory wrapperFolder{"vidav-remote-e2e"};
    IoThread io;
    std::optional<testing::LoopbackSSHD> sshd{std::in_place, io};
    std::string settings;
};

TEST_F(RemotePageEndToEnd, AHostAddedOnThePageIsStoredConnectsToTheSshdAndDisconnects) {
    ASSERT_NO_FATAL_FAILURE(openRemotePage("remote-e2e"));

    const int port = sshd->host().port.value_or(0);
    const std::string identity = sshd->host().identityFile;
    ASSERT_NO_FATAL_FAILURE(fillTheForm(false));

    // The host is stored last and trimmed, with an id of 36 characters, and nothing ran ssh.
    const std::string expected =
        "Loopback box,127.0.0.1,root," + std::to_string(port) + "," + identity + ",False,36";
    EXPECT_TRUE(testing::waitForLooking([&] { return storedHosts() == expected; }, 30s)) << storedHosts();
    // A row above the form, whose first button is Connect.
    std::optional<RowButton> connect;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            const QImage image = shot("remote-e2e-added");
            connect = firstRowButton(image);
            return connect.has_value();
        },
        30s))
        << "no host row";
    EXPECT_EQ(sshRuns(), 0) << "adding never connects";
    EXPECT_FALSE(std::filesystem::exists(sshd->remoteHome() / ".vidav"));

    // Connect: the forward opens on the far side, our hook lands in its Claude settings, and the first
    // button turns into the wider Disconnect.
    clickAt(*firstRowButtonCentre(shot("remote-e2e-added")));
    EXPECT_TRUE(firstButtonLooks("remote-e2e-connecting",
                                 [&](int width) { return width > connect->labelWidth + 8; }));
    const std::filesystem::path remoteClaude = remoteClaudeSettings();
    ASSERT_TRUE(farSideConnected()) << sshd->log();
    EXPECT_GT(sshRuns(), 0);
    const auto hookFile = testing::runPython(
        "import json,sys\nd=json.load(open(sys.argv[1]))['hooks']\n"
        "assert any('.vidav/' in h['command'] for g in d['SessionStart'] for h in g['hooks'])",
        {testing::readFile(remoteClaude)});
    EXPECT_EQ(hookFile.status, 0) << hookFile.output;
    // A hook run on the far side, as Claude Code runs it there, gives a card: the panel grows.
    const int panelBefore = panelRightEdge(shot("remote-e2e-before-hook"), 4);
    const auto hooks = parseJSON(testing::readFile(remoteClaude));
    ASSERT_TRUE(hooks);
    const std::string command =
        (*hooks)["hooks"]["SessionStart"][0]["hooks"][0]["command"].get<std::string>();
    const std::string payload = R"({"hook_event_name":"SessionStart","session_id":"e2e-remote","cwd":")" +
                                sshd->remoteHome().string() + R"(","source":"startup"})";
    const RemoteCommandResult hookRun = RemoteInstaller::runSSH(
        sshd->ssh().string(), sshd->host(),
        "\"${SHELL:-/bin/bash}\" -lc " + shellQuoted("printf '%s' " + shellQuoted(payload) + " | " + command),
        60);
    EXPECT_EQ(hookRun.exitCode, 0) << hookRun.standardError;
    EXPECT_TRUE(testing::waitForLooking(
        [&] { return panelRightEdge(shot("remote-e2e-remote-card"), 4) > panelBefore + 20; }, 30s))
        << "no card in the panel";
    EXPECT_TRUE(
        firstButtonLooks("remote-e2e-connected", [&](int width) { return width > connect->labelWidth + 8; }));

    // Disconnect: the forward closes and Connect is back.
    clickAt(*firstRowButtonCentre(shot("remote-e2e-connected")));
    EXPECT_TRUE(firstButtonLooks("remote-e2e-disconnected",
                                 [&](int width) { return std::abs(width - connect->labelWidth) <= 2; }));
    EXPECT_TRUE(
        testing::waitForLooking([&] { return !testing::acceptsUnixConnections(remoteSocket()); }, 30s));
    // The host's card leaves the panel with it.
    EXPECT_TRUE(testing::waitForLooking(
        [&] { return panelRightEdge(shot("remote-e2e-card-gone"), 4) <= panelBefore + 4; }, 30s))
        << "the remote card stayed";

    // The sshd goes away: Connect fails, and the row says why (the shot shows the line).
    sshd->stop();
    ASSERT_FALSE(sshd->up());
    const int runsBefore = sshRuns();
    clickAt(*firstRowButtonCentre(shot("remote-e2e-sshd-stopped")));
    EXPECT_TRUE(testing::waitForLooking([&] { return sshRuns() > runsBefore; }, 30s));
    EXPECT_TRUE(firstButtonLooks("remote-e2e-failed",
                                 [&](int width) { return std::abs(width - connect->labelWidth) <= 2; }));
    shotOnceDrawn("remote-e2e-final", settings);
}

TEST_F(RemotePageEndToEnd, AHostAddedWithConnectAutomaticallyIsKeptAndConnectsByItselfAtTheNextLaunch) {
    ASSERT_NO_FATAL_FAILURE(openRemotePage("remote-e2e-auto"));
    ASSERT_NO_FATAL_FAILURE(fillTheForm(true));
    const std::string expected = "Loopback box,127.0.0.1,root," +
                                 std::to_string(sshd->host().port.value_or(0)) + "," +
                                 sshd->host().identityFile + ",True,36";
    ASSERT_TRUE(testing::waitForLooking([&] { return storedHosts() == expected; }, 30s)) << storedHosts();
    ASSERT_TRUE(testing::waitForLooking(
        [&] { return firstRowButton(shot("remote-e2e-auto-added")).has_value(); }, 30s));
    EXPECT_EQ(sshRuns(), 0) << "adding never connects, the switch on or not";

    // SIGTERM: the host stays stored; the next launch connects it without a click.
    desktop.stopClient(app);
    app = -1;
    EXPECT_EQ(storedHosts(), expected);
    EXPECT_EQ(sshRuns(), 0);
    ASSERT_FALSE(testing::startPanel(desktop, app).empty());
    EXPECT_TRUE(farSideConnected()) << sshd->log();
    shot("remote-e2e-auto-relaunched");
}

} // namespace
} // namespace vidav
