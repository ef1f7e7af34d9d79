// A Codex command-line question answered from the built application on a private X desktop: a scripted Codex
// control-socket server (python3-websockets) offers a running thread, lets the application join it and asks;
// the Codex card the real bridge makes for that thread shows the question card, a click on an option sends
// the exact answer frame, and the plate tells whether the delivery is confirmed. Each state is saved as a
// PNG.
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kThread = "7d0c4a52-9b1e-4f3a-8c2d-5e6f7a8b9c0d";

/// Codex's side of the control socket, as far as the application's question coordinator speaks it. In
/// "answer" mode it resolves the request once the file `resolve` appears beside the log; in "drop" mode it
/// drops the connection as the answer arrives.
const char* const kServer = R"(import asyncio, json, os, sys
import websockets

path, thread, mode, log, ready = sys.argv[1:6]
resolve = os.path.join(os.path.dirname(log), "resolve")

def record(text):
    with open(log, "a") as out:
        out.write(text + "\n")

QUESTION = {"id": 41, "method": "item/tool/requestUserInput", "params": {
    "threadId": thread, "turnId": "turn-1", "itemId": "call-1", "isBlocking": True,
    "questions": [{"id": "colour", "header": "Colour", "question": "Which colour should the button be?",
                   "isOther": False, "isSecret": False,
                   "options": [{"label": "Red", "description": "Warm and loud"},
                               {"label": "Blue", "description": "Calm"}]}]}}

async def handler(ws, *rest):
    asked = False
    async for text in ws:
        record(text)
        message = json.loads(text)
        method = message.get("method")
        if method == "initialize":
            await ws.send(json.dumps({"id": message["id"], "result": {"userAgent": "scripted"}}))
        elif method == "thread/loaded/list":
            await ws.send(json.dumps({"id": message["id"], "result": {"data": [thread], "nextCursor": None}}))
        elif method in ("thread/read", "thread/resume"):
            await ws.send(json.dumps({"id": message["id"], "result": {
                "thread": {"id": thread, "cwd": "/tmp", "status": {"type": "active"}}}}))
            if method == "thread/resume" and not asked:
                asked = True
                await ws.send(json.dumps(QUESTION))
        elif message.get("id") == 41 and "result" in message:
            if mode == "drop":
                ws.transport.abort()
                return
            while not os.path.exists(resolve):
                await asyncio.sleep(0.05)
            await ws.send(json.dumps({"method": "serverRequest/resolved",
                                      "params": {"threadId": thread, "requestId": 41}}))

async def main():
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    async with websockets.unix_serve(handler, path):
        os.chmod(path, 0o600)
        open(ready, "w").close()
        await asyncio.Future()

asyncio.run(main())
)";

/// The orange of the plate's accent, which marks its header line and each option's number.
bool isAccent(QRgb pixel) {
    const QColor colour = QColor::fromRgb(pixel);
    return colour.red() > 200 && colour.green() > 130 && colour.green() < 210 && colour.blue() < 120;
}

/// A point inside the first option row: the accent marks the header's mascot and tag first, then the
/// options' numbers, indented, top to bottom.
std::optional<QPoint> firstOptionRow(const QImage& shot, int width) {
    struct Band {
        int top = 0;
        int bottom = 0;
        int left = 0;
    };
    std::vector<Band> bands;
    for (int y = 30; y < shot.height() - 1; ++y) {
        int left = -1;
        for (int x = width / 5; x < width * 4 / 5; ++x)
            if (isAccent(shot.pixel(x, y))) {
                left = x;
                break;
            }
        if (left < 0)
            continue;
        if (!bands.empty() && y - bands.back().bottom <= 3) {
            bands.back().bottom = y;
            bands.back().left = std::min(bands.back().left, left);
        } else {
            bands.push_back({y, y, left});
        }
    }
    // The options' numbers stand indented from the header's marks (its mascot, the "?" and the tag): the
    // first band that starts well right of the first one is the first option's.
    if (bands.size() < 2)
        return std::nullopt;
    const int headerLeft = bands.front().left;
    const auto first =
        std::ranges::find_if(bands, [&](const Band& band) { return band.left >= headerLeft + 20; });
    if (first == bands.end())
        return std::nullopt;
    return QPoint(first->left + 60, (first->top + first->bottom) / 2);
}

class CodexCLIQuestionEndToEnd : public testing::RealAppDesktop {
protected:
    void SetUp() override {}

    /// Starts the scripted server, then the application with the answers switched on and the Codex home here.
    void start(const std::string& mode) {
        fs::create_directories(testing::paths::screenshots);
        socket = codexHome.path() / "app-server-control" / "app-server-control.sock";
        ASSERT_LE(socket.string().size(), 103U);
        testing::writeFile(script, kServer);
        server = desktop.startClient({"/usr/bin/python3", script.string(), socket.string(), kThread, mode,
                                      log.string(), ready.string()});
        ASSERT_GT(server, 0);
        if (!testing::waitForLooking([&] { return fs::exists(ready); }, 30s))
            GTEST_SKIP()
                << "the scripted server did not start (python3-websockets: scripts/install-deps --test)";

        const fs::path settings = FileSettingsBackend::standardPath();
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << R"({"smartSuppress": false, "codexCLIAnswersEnabled": true})";
        ASSERT_TRUE(accessibility.started());
        startApp({"CODEX_HOME=" + codexHome.path().string()});
        ASSERT_GT(app, 0);
        ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
        // The application joins the thread and takes the question before any card shows it.
        ASSERT_TRUE(testing::waitForLooking([&] { return logHolds("thread/resume"); }, 60s))
            << testing::readFile(log);
    }

    bool logHolds(const std::string& text) const {
        return fs::exists(log) && testing::readFile(log).find(text) != std::string::npos;
    }

    /// The Codex card of the thread, from a hook payload through the real bridge.
    void codexCard() const {
        const std::string payload = JSONValue{{"hook_event_name", "UserPromptSubmit"},
                                              {"session_id", kThread},
                                              {"cwd", codexHome.path().string()},
                                              {"prompt", "Make the button stand out"}}
                                        .dump();
        testing::BridgeChild child({"--source", "codex"}, payload);
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
    }

    std::vector<std::string> labels() const {
        const auto tree = accessibility.tree(app);
        if (!tree)
            return {};
        return testing::showingNames(*tree);
    }

    bool showsLabel(const std::string& text) const {
        const auto names = labels();
        return std::ranges::find(names, text) != names.end();
    }

    /// Clicks the plate's first option, found on the screen as a person finds it: once it stands in the same
    /// place in two pictures one after the other, so a plate still coming in is not clicked where it passes.
    void chooseFirstOption(const std::string& shotName) {
        std::optional<QPoint> row;
        std::optional<QPoint> before;
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                row = firstOptionRow(shot(shotName), screenWidth);
                return row.has_value() && std::exchange(before, row) == row;
            },
            60s))
            << "no option row standing still on the question card";
        desktop.run("xdotool mousemove " + std::to_string(row->x()) + " " + std::to_string(row->y()) +
                    " click 1");
    }

    void TearDown() override {
        if (app > 0)
            desktop.stopClient(app);
        if (server > 0)
            desktop.stopClient(server);
    }

    testing::TemporaryDirectory codexHome{"vidav-codex"};
    testing::TemporaryDirectory scratch{"vidav-codex-server"};
    fs::path socket;
    fs::path script = scratch.path() / "server.py";
    fs::path log = scratch.path() / "frames.log";
    fs::path ready = scratch.path() / "ready";
    pid_t server = -1;
};

TEST_F(CodexCLIQuestionEndToEnd, AQuestionIsAnsweredFromThePlateAndEndsWithCodexsResolution) {
    start("answer");
    if (IsSkipped())
        return;
    codexCard();

    // The question card shows the question, its header and both options. The card is laid out over more
    // than one pass of the application's events, so a look may come while some of its rows are still
    // missing: the look is repeated until all of them show.
    ASSERT_TRUE(
        testing::waitForLooking([&] { return showsLabel("Which colour should the button be?"); }, 60s))
        << ::testing::PrintToString(labels());
    const std::vector<std::string> parts{"Colour", "Red", "Blue", "Return to Codex"};
    std::vector<std::string> shown;
    (void)testing::waitForLooking(
        [&] {
            shown = labels();
            return std::ranges::all_of(parts, [&](const std::string& text) {
                return std::ranges::find(shown, text) != shown.end();
            });
        },
        30s);
    for (const std::string& text : parts)
        EXPECT_THAT(shown, ::testing::Contains(text));
    (void)shot("codex-cli-question-card");

    chooseFirstOption("codex-cli-question-card");
    ASSERT_TRUE(testing::waitForLooking([&] { return logHolds(R"("id":41)"); }, 30s))
        << testing::readFile(log);
    const std::string frames = testing::readFile(log);
    EXPECT_NE(frames.find(R"({"id":41,"result":{"answers":{"colour":{"answers":["Red"]}}}})"),
              std::string::npos)
        << frames;
    ASSERT_TRUE(testing::waitForLooking([&] { return showsLabel("Waiting for confirmation…"); }, 30s))
        << ::testing::PrintToString(labels());
    (void)shot("codex-cli-question-waiting");

    // Codex resolves the request: the question leaves the panel.
    testing::writeFile(scratch.path() / "resolve", "");
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            const auto names = labels();
            return !names.empty() &&
                   std::ranges::find(names, "Which colour should the button be?") == names.end();
        },
        30s))
        << ::testing::PrintToString(labels());
    (void)shot("codex-cli-question-resolved");
}

TEST_F(CodexCLIQuestionEndToEnd, ADroppedConnectionAfterTheAnswerLeavesDeliveryInDoubt) {
    start("drop");
    if (IsSkipped())
        return;
    codexCard();
    ASSERT_TRUE(
        testing::waitForLooking([&] { return showsLabel("Which colour should the button be?"); }, 60s))
        << ::testing::PrintToString(labels());
    chooseFirstOption("codex-cli-question-card-drop");
    ASSERT_TRUE(
        testing::waitForLooking([&] { return showsLabel("Could not confirm delivery. Check Codex."); }, 30s))
        << ::testing::PrintToString(labels()) << testing::readFile(log);
    (void)shot("codex-cli-question-uncertain");
}

} // namespace
} // namespace vidav
