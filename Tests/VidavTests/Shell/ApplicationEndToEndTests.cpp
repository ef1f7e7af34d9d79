// The built application as a person runs it: started headless with its own home, fed hook events by the
// real bridge, ended by a signal.
#include "PrivatePulseAudio.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Shell/AppProcess.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::AppProcess;
using testing::BridgeChild;
using testing::socketPresent;
using testing::waitFor;

class ApplicationEndToEnd : public ::testing::Test {
protected:
    ApplicationEndToEnd() { ::unlink(SocketPath::path().c_str()); }
    ~ApplicationEndToEnd() override { ::unlink(SocketPath::path().c_str()); }

    fs::path sessionsFile() const { return home.path() / ".vidav" / SessionPersistence::fileName; }

    testing::TemporaryDirectory home{"vidav-app"};
};

TEST_F(ApplicationEndToEnd, ABridgedTurnIsSavedWhenASignalEndsTheApplication) {
    const fs::path turn = testing::sharedFixture("claude-code/bash-turn");
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        fs::remove_all(home.path() / ".vidav");
        AppProcess app(home.path());
        ASSERT_TRUE(app.started());
        ASSERT_TRUE(waitFor(socketPresent)) << app.report();

        for (const char* name : {"01-SessionStart.json", "02-UserPromptSubmit.json", "03-PreToolUse.json",
                                 "04-PostToolUse.json", "05-Stop.json"})
            testing::bridgePayloadFile(turn / name);

        app.signal(signalNumber);
        ASSERT_EQ(app.waitForExit(), 0) << app.output();
        EXPECT_FALSE(fs::exists(fs::symlink_status(SocketPath::path())))
            << "the socket file outlived the application";

        const auto records = SessionPersistence::decodeRecords(testing::readFile(sessionsFile()));
        ASSERT_TRUE(records) << testing::readFile(sessionsFile());
        ASSERT_EQ(records->size(), 1u) << testing::readFile(sessionsFile());
        const PersistedSession& saved = records->front();
        EXPECT_EQ(saved.sessionId, "4433de9e-3fd4-4ce7-a3e6-034553ca1efe");
        EXPECT_EQ(saved.source, "claude");
        EXPECT_EQ(saved.cwd, "/home/dev/project");
        EXPECT_EQ(saved.lastUserPrompt, "say hello using bash");
        EXPECT_EQ(saved.lastAssistantMessage, "Done: the command ran.");
    }
}

TEST_F(ApplicationEndToEnd, ASignalWithManyHeldAsksEndsEveryWaitingBridgeAndSavesTheFileWhole) {
    AppProcess app(home.path());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(waitFor(socketPresent)) << app.report();

    constexpr int asks = 60;
    std::vector<std::unique_ptr<testing::BridgeChild>> waiting;
    for (int i = 0; i < asks; ++i) {
        const std::string id = "held-" + std::to_string(i);
        waiting.push_back(std::make_unique<testing::BridgeChild>(
            std::vector<std::string>{"--source", "claude"},
            R"({"hook_event_name":"PermissionRequest","session_id":")" + id +
                R"(","cwd":"/work/p","tool_name":"Write","tool_input":{"file_path":"/work/p/a"}})"));
    }
    // A plain event sent after the asks: once it is answered, the application has taken the asks too.
    testing::bridgePayloadFile(testing::sharedFixture("claude-code/bash-turn/02-UserPromptSubmit.json"));
    for (auto& bridge : waiting)
        EXPECT_FALSE(bridge->exited()) << "answered before anyone decided: " << bridge->standardOutput();
    // And events still arriving while it quits.
    std::vector<std::unique_ptr<testing::BridgeChild>> arriving;
    for (int i = 0; i < 20; ++i)
        arriving.push_back(std::make_unique<testing::BridgeChild>(
            std::vector<std::string>{"--source", "claude"},
            R"({"hook_event_name":"PreToolUse","session_id":"busy","cwd":"/work/p","tool_name":"Read"})"));

    app.signal(SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(app.waitForExit(), 0) << app.output();
    std::printf("exited %lld ms after the signal with %d asks held\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - signalled)
                                           .count()),
                asks);
    for (auto* group : {&waiting, &arriving})
        for (auto& bridge : *group) {
            // Its connection closed with the application: the bridge ends without a decision.
            ASSERT_TRUE(waitFor([&] { return bridge->exited(); })) << "a bridge still waits";
            EXPECT_EQ(bridge->exitStatus(), 0);
            EXPECT_EQ(bridge->standardOutput().find("\"behavior\""), std::string::npos)
                << bridge->standardOutput();
        }

    const std::string saved = testing::readFile(sessionsFile());
    const auto records = SessionPersistence::decodeRecords(saved);
    ASSERT_TRUE(records) << saved;
    std::size_t heldCards = 0;
    for (const PersistedSession& record : *records)
        heldCards += record.sessionId.starts_with("held-") ? 1 : 0;
    EXPECT_EQ(heldCards, static_cast<std::size_t>(asks)) << saved;
}

TEST_F(ApplicationEndToEnd, ASignalAmidABurstOfAsksAndEventsEndsEveryBridgeAndLeavesTheFileWhole) {
    AppProcess app(home.path());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(waitFor(socketPresent)) << app.report();

    // Asks and plain events still being read and applied when the signal comes: the signal does not wait
    // for them, and whatever the application took is answered or closed and saved.
    constexpr int asks = 150;
    std::vector<std::unique_ptr<testing::BridgeChild>> bridges;
    for (int i = 0; i < asks; ++i) {
        bridges.push_back(std::make_unique<testing::BridgeChild>(
            std::vector<std::string>{"--source", "claude"},
            R"({"hook_event_name":"PermissionRequest","session_id":"burst-)" + std::to_string(i) +
                R"(","cwd":"/work/p","tool_name":"Write","tool_input":{"file_path":"/work/p/a"}})"));
        bridges.push_back(std::make_unique<testing::BridgeChild>(
            std::vector<std::string>{"--source", "claude"},
            R"({"hook_event_name":"PreToolUse","session_id":"busy","cwd":"/work/p","tool_name":"Read"})"));
    }
    app.signal(SIGTERM);
    ASSERT_EQ(app.waitForExit(), 0) << app.output();
    for (auto& bridge : bridges) {
        ASSERT_TRUE(waitFor([&] { return bridge->exited(); })) << "a bridge still waits";
        EXPECT_EQ(bridge->exitStatus(), 0);
        EXPECT_EQ(bridge->standardOutput().find("\"behavior\""), std::string::npos)
            << bridge->standardOutput();
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(SocketPath::path())))
        << "the socket file outlived the application";

    const std::string saved = testing::readFile(sessionsFile());
    const auto records = SessionPersistence::decodeRecords(saved);
    ASSERT_TRUE(records) << saved;
    std::set<std::string> ids;
    for (const PersistedSession& record : *records) {
        EXPECT_TRUE(record.sessionId == "busy" || record.sessionId.starts_with("burst-")) << record.sessionId;
        EXPECT_TRUE(ids.insert(record.sessionId).second) << "saved twice: " << record.sessionId;
    }
}

TEST_F(ApplicationEndToEnd, ASecondInstanceExitsAtOnceAndLeavesTheFirstAtWork) {
    // What a previous run left.
    fs::create_directories(sessionsFile().parent_path());
    testing::writeFile(sessionsFile(), "[]");
    AppProcess first(home.path());
    ASSERT_TRUE(waitFor(socketPresent)) << first.report();
    struct stat socketBefore {};
    ASSERT_EQ(::lstat(SocketPath::path().c_str(), &socketBefore), 0);
    const auto sessionsBefore = fs::last_write_time(sessionsFile());

    AppProcess second(home.path());
    ASSERT_EQ(second.waitForExit(), 0) << second.output();
    EXPECT_FALSE(first.exited()) << first.output();

    struct stat socketAfter {};
    ASSERT_EQ(::lstat(SocketPath::path().c_str(), &socketAfter), 0);
    EXPECT_EQ(socketAfter.st_ino, socketBefore.st_ino) << "the second instance replaced the socket";
    EXPECT_EQ(fs::last_write_time(sessionsFile()), sessionsBefore)
        << "the second instance wrote the sessions";

    // The first one still takes hook events and saves them.
    testing::bridgePayloadFile(testing::sharedFixture("claude-code/bash-turn/02-UserPromptSubmit.json"));
    first.signal(SIGTERM);
    ASSERT_EQ(first.waitForExit(), 0) << first.output();
    const auto records = SessionPersistence::decodeRecords(testing::readFile(sessionsFile()));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().lastUserPrompt, "say hello using bash");
}

TEST_F(ApplicationEndToEnd, AHookSentTheMomentTheSocketOpensIsAnsweredWhileThePanelIsStillBeingBuilt) {
    // Read at start-up only. An auto-approved tool is answered "allow" by the application's own rules, so
    // the answer proves the application took the hook rather than a bridge that found nobody listening.
    const fs::path settingsFile = home.path() / ".config/vidav/settings.json";
    fs::create_directories(settingsFile.parent_path());
    testing::writeFile(settingsFile, R"({"autoApproveTools": "Read"})");
    // Many cards to bring back, so the panel has much to build while the hook waits.
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    JSONValue saved = JSONValue::array();
    for (int index = 0; index < 200; ++index) {
        PersistedSession record;
        record.sessionId = "saved-" + std::to_string(index);
        record.source = "claude";
        record.cwd = "/home/dev/project-" + std::to_string(index % 20);
        record.startTime = now - 1h;
        record.lastActivity = now - 2min;
        record.lastUserPrompt = "carry on";
        saved.push_back(record.toJSON());
    }
    fs::create_directories(sessionsFile().parent_path());
    testing::writeFile(sessionsFile(), saved.dump());

    AppProcess app(home.path());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(waitFor(socketPresent)) << app.report();
    BridgeChild bridge(
        {"--source", "claude"},
        R"({"hook_event_name":"PermissionRequest","session_id":"early","cwd":"/home/dev/early",)"
        R"("tool_name":"Read","tool_input":{"file_path":"/home/dev/early/README.md"}})");
    ASSERT_TRUE(waitFor([&] { return bridge.exited(); })) << app.output();
    EXPECT_EQ(bridge.exitStatus(), 0);
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << "no answer from the application: " << bridge.standardOutput() << "\n"
        << app.output();

    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.output();
    const auto records = SessionPersistence::decodeRecords(testing::readFile(sessionsFile()));
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 200u) << "the saved cards came back and were kept";
}

TEST_F(ApplicationEndToEnd, CorruptSettingsAndSessionsFilesAreKeptAsideAndTheDefaultsUsed) {
    const fs::path settingsFile = home.path() / ".config/vidav/settings.json";
    fs::create_directories(settingsFile.parent_path());
    fs::create_directories(sessionsFile().parent_path());
    testing::writeFile(settingsFile, "{\"usageBridgeEnabled\": tr");
    testing::writeFile(sessionsFile(), "[{\"sessionId\": ");

    AppProcess app(home.path());
    ASSERT_TRUE(waitFor(socketPresent)) << app.report();
    app.signal(SIGTERM);
    ASSERT_EQ(app.waitForExit(), 0) << app.output();

    EXPECT_EQ(testing::readFile(settingsFile.string() + ".corrupt"), "{\"usageBridgeEnabled\": tr");
    std::vector<std::string> keptAside;
    for (const auto& entry : fs::directory_iterator(sessionsFile().parent_path()))
        if (entry.path().filename().string().starts_with("sessions.json.corrupt-"))
            keptAside.push_back(testing::readFile(entry.path()));
    EXPECT_EQ(keptAside, std::vector<std::string>{"[{\"sessionId\": "});
    EXPECT_EQ(testing::readFile(sessionsFile()), "[]");
}

TEST_F(ApplicationEndToEnd, WithSoundOnTheStartUpSoundPlaysAtLaunchAndAQuitDuringItEndsCleanly) {
    testing::PrivatePulseAudio pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio or pactl is not installed (scripts/install-deps --test installs them)";
    ASSERT_TRUE(pulse.listening()) << pulse.log().toStdString();
    testing::ScopedVariable server{"PULSE_SERVER"};
    ::setenv("PULSE_SERVER", pulse.address().toUtf8().constData(), 1);
    const fs::path settingsFile = home.path() / ".config/vidav/settings.json";
    fs::create_directories(settingsFile.parent_path());
    testing::writeFile(settingsFile, R"({"soundEnabled": true, "soundBootChoice": "zidize"})");

    // A quit that came while the sound still played once aborted in the sound library at the process's end,
    // now and then: ten quits, each as soon as the sound's stream opens.
    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE(run);
        fs::remove(home.path() / "vidav-output.log");
        AppProcess app(home.path());
        ASSERT_TRUE(app.started());
        // The launch under the sanitizers may take long on a loaded machine.
        ASSERT_TRUE(pulse.streamOpened(120000)) << app.output();
        app.signal(SIGTERM);
        ASSERT_EQ(app.waitForExit(), 0) << app.output();
    }
}

} // namespace
} // namespace vidav
