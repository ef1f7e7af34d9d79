// The built application with the desktop chat source on and a fresh chat card restored: the chat window
// observer is built, and over this desktop's accessibility layer (no chat app process, no trust) it never
// ticks, never logs, and touches no other program's settings.
#include "TestSupport.h"
#include "Tests/VidavTests/Shell/AppProcess.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ClaudeWindowEndToEnd, ARestoredChatCardBringsNoWindowObserverLine) {
    ::unlink(SocketPath::path().c_str());
    testing::TemporaryDirectory home{"vidav-claude-window"};
    const fs::path settingsFile = home.path() / ".config/vidav/settings.json";
    fs::create_directories(settingsFile.parent_path());
    testing::writeFile(settingsFile, R"({"cli_enabled_claudechat": true})");

    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    PersistedSession record;
    record.sessionId = "claudechat:3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    record.source = "claudechat";
    record.startTime = now - 1h;
    record.lastActivity = now - 1min;
    // A card at rest without a process comes back only with something to show.
    record.lastUserPrompt = "summarise the meeting notes";
    const fs::path sessions = home.path() / ".vidav" / SessionPersistence::fileName;
    fs::create_directories(sessions.parent_path());
    testing::writeFile(sessions, JSONValue::array({record.toJSON()}).dump());

    testing::AppProcess app(home.path());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(testing::waitFor(testing::socketPresent)) << app.report();
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.output();
    // The quit writes the cards back: the chat card was restored, and the restore reconciles the observer.
    const auto records = SessionPersistence::decodeRecords(testing::readFile(sessions));
    ASSERT_TRUE(records) << app.report();
    ASSERT_EQ(records->size(), 1U) << app.report();
    EXPECT_EQ(records->front().sessionId, record.sessionId);
    const std::string log = testing::readFile(home.path() / ".local/state/vidav/vidav.log");
    EXPECT_FALSE(log.empty()) << "the application writes its log";
    EXPECT_EQ(log.find("claude window"), std::string::npos) << log;
    EXPECT_EQ(app.output().find("claude window"), std::string::npos) << app.output();
    const std::string settings = testing::readFile(settingsFile);
    EXPECT_EQ(settings.find("claudeWindowTreeOwnerPid"), std::string::npos) << "no tree was switched on";
    ::unlink(SocketPath::path().c_str());
}

} // namespace
} // namespace vidav
