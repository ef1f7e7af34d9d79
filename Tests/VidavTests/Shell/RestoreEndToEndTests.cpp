// The built application restoring the previous run's cards: a saved card whose process still runs keeps it,
// one whose process is gone comes back without, as the rewritten sessions file shows.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "Tests/VidavTests/Shell/AppProcess.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(RestoreEndToEnd, ASavedCardKeepsItsProcessOnlyWhileThatProcessRuns) {
    ::unlink(SocketPath::path().c_str());
    testing::TemporaryDirectory home{"vidav-restore-app"};
    testing::PeerProcess helper({"/bin/sleep", "600"}, {}, home.path() / "helper.log");
    const auto helperPid = static_cast<std::int32_t>(helper.pid());
    ASSERT_GT(helperPid, 0);
    const auto helperStart = ProcessInfo::startTime(helperPid);
    ASSERT_TRUE(helperStart.has_value());
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(gone, &status, 0);

    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto saved = [&](const std::string& id, std::int32_t pid) {
        PersistedSession record;
        record.sessionId = id;
        record.source = "claude";
        record.cwd = "/home/dev/" + id;
        record.startTime = now - 1h;
        record.lastActivity = now - 2min;
        record.lastUserPrompt = "keep going";
        record.cliPid = pid;
        record.cliStartTime = pid == helperPid ? *helperStart : now - 1h;
        return record.toJSON();
    };
    const fs::path file = home.path() / ".vidav" / SessionPersistence::fileName;
    fs::create_directories(file.parent_path());
    // Indented, as no save of ours writes it, so the rewrite shows.
    const std::string written = JSONValue::array({saved("running", helperPid), saved("ended", gone)}).dump(2);
    testing::writeFile(file, written);

    testing::AppProcess app(home.path());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(testing::waitFor(testing::socketPresent)) << app.report();
    std::map<std::string, PersistedSession> back;
    // The launch arms a save rather than writing on its way to the panel: wait for the rewrite.
    ASSERT_TRUE(testing::waitFor([&] {
        const std::string text = testing::readFile(file);
        if (text == written)
            return false;
        const auto records = SessionPersistence::decodeRecords(text);
        if (!records || records->size() != 2)
            return false;
        back.clear();
        for (const auto& record : *records)
            back.emplace(record.sessionId, record);
        return back.contains("running") && back.contains("ended") && back.at("running").cliPid.has_value();
    })) << app.output();
    EXPECT_EQ(back.at("running").cliPid, helperPid);
    EXPECT_EQ(back.at("running").cliStartTime, helperStart);
    EXPECT_EQ(back.at("ended").cliPid, std::nullopt);
    EXPECT_EQ(back.at("ended").cliStartTime, std::nullopt);

    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.output();
    ::unlink(SocketPath::path().c_str());
}

} // namespace
} // namespace vidav
