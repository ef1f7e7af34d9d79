// The per-session model lookup: which agent's files a card's model is read from, and the Claude tail.
#include "ZovirOrez/Discovery/SessionModelLookup.h"

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::writeFile;

std::string lookupModelLine(const std::string& model) {
    return R"({"type":"assistant","message":{"role":"assistant","model":")" + model +
           R"(","content":[{"type":"text","text":"hi"}]}})"
           "\n";
}

void writeLookupFile(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    writeFile(path, contents);
}

/// A home and a Claude configuration folder of the test's own.
class SessionModelLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        ::setenv("CLAUDE_CONFIG_DIR", (home.path() / "claude-config").c_str(), 1);
        ClaudeConfigPaths::invalidateCache();
    }
    void TearDown() override {
        ClaudeConfigPaths::invalidateCache();
        VidavHome::setCurrent(std::nullopt);
    }

    SessionSnapshot card(const std::string& source, std::optional<std::string> cwd = "/Users/a/b") const {
        SessionSnapshot snapshot(std::nullopt, VidavClock{[] { return TimePoint{}; }});
        snapshot.source = source;
        snapshot.cwd = std::move(cwd);
        return snapshot;
    }
    fs::path homePath() const { return home.path(); }

    testing::TemporaryDirectory home{"vidav-model-lookup"};
    testing::ScopedVariable configDir{"CLAUDE_CONFIG_DIR"};
};

TEST_F(SessionModelLookupTest, TheCardsAgentAloneDecidesWhichFileIsRead) {
    const fs::path config = homePath() / "claude-config";
    writeLookupFile(config / "projects/-Users-a-b/s1.jsonl", lookupModelLine("claude-by-cwd"));
    writeLookupFile(homePath() / "elsewhere/s1.jsonl", lookupModelLine("claude-by-path"));
    writeLookupFile(homePath() / "elsewhere/other.jsonl", lookupModelLine("claude-other-session"));
    writeLookupFile(homePath() / ".qoder/projects/-Users-a-b/s1.jsonl", lookupModelLine("qoder-model"));
    writeLookupFile(
        homePath() / ".codebuddy/projects/Users-a-b/s1.jsonl",
        R"({"type":"message","role":"assistant","content":"ok","providerData":{"model":"cb-model"}})");
    writeLookupFile(homePath() / ".factory/sessions/-Users-a-b/s1.jsonl", lookupModelLine("in-transcript"));
    writeLookupFile(homePath() / ".factory/sessions/-Users-a-b/s1.settings.json",
                    R"({"model":"droid-model"})");
    // Stores that would answer under the wrong agent's row.
    writeLookupFile(homePath() / ".kimi/sessions/s1.jsonl", lookupModelLine("kimi-model"));

    const auto withPath = [&](SessionSnapshot snapshot, const fs::path& path) {
        snapshot.transcriptPath = path.string();
        return snapshot;
    };
    const struct {
        const char* name;
        SessionSnapshot card;
        std::optional<std::string> model;
    } cases[] = {
        {"Claude by its folders and the encoded cwd", card(" Claude "), "claude-by-cwd"},
        {"Claude by its own transcript", withPath(card("claude"), homePath() / "elsewhere/s1.jsonl"),
         "claude-by-path"},
        {"another session's transcript is not read",
         withPath(card("claude"), homePath() / "elsewhere/other.jsonl"), "claude-by-cwd"},
        {"Claude without cwd or transcript", card("claude", std::nullopt), std::nullopt},
        {"Qoder keeps the leading dash", card("qoder"), "qoder-model"},
        {"CodeBuddy drops it", card("codebuddy"), "cb-model"},
        {"droid's model is its settings'", card("droid"), "droid-model"},
        {"Qoder without cwd", card("qoder", std::nullopt), std::nullopt},
        {"an agent with no store row", card("kimi"), std::nullopt},
        {"no agent", card("not-an-agent"), std::nullopt},
        {"a row that finds nothing is the answer", card("gemini"), std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(SessionModelLookup::readModelForSession("s1", each.card), each.model) << each.name;
}

TEST_F(SessionModelLookupTest, ProcessStartIsTheRecordedOneElseALiveProcesss) {
    SessionSnapshot snapshot = card("gemini");
    EXPECT_EQ(SessionModelLookup::processStart(snapshot), std::nullopt);
    snapshot.cliPid = 0;
    EXPECT_EQ(SessionModelLookup::processStart(snapshot), std::nullopt);
    snapshot.cliPid = ::getpid();
    EXPECT_EQ(SessionModelLookup::processStart(snapshot), ProcessInfo::startTime(::getpid()));
    ASSERT_TRUE(SessionModelLookup::processStart(snapshot));
    const TimePoint recorded = *parseISO8601("2026-12-17T10:00:00Z");
    snapshot.cliStartTime = recorded;
    EXPECT_EQ(SessionModelLookup::processStart(snapshot), recorded);

    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    snapshot.cliStartTime.reset();
    snapshot.cliPid = child;
    EXPECT_EQ(SessionModelLookup::processStart(snapshot), std::nullopt);
}

TEST_F(SessionModelLookupTest, StoreReadersGetTheProcessStartOfALiveProcess) {
    // A Gemini chat last changed long before this test process started: found without a start, passed over
    // with the start of the card's live process.
    writeLookupFile(homePath() / ".gemini/projects.json", R"({"projects":{"/Users/a/b":"p"}})");
    const fs::path chat = homePath() / ".gemini/tmp/p/chats/session-1.json";
    writeLookupFile(chat, R"({"model":"gemini-2.5-pro"})");
    const timespec old[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, chat.c_str(), old, 0), 0);
    SessionSnapshot snapshot = card("gemini");
    EXPECT_EQ(SessionModelLookup::readModelForSession("s1", snapshot), "gemini-2.5-pro");
    snapshot.cliPid = ::getpid();
    EXPECT_EQ(SessionModelLookup::readModelForSession("s1", snapshot), std::nullopt);
}

TEST_F(SessionModelLookupTest, ClaudeTailGrowsToTwoMebibytesAndNoFurther) {
    const fs::path path = homePath() / "tail.jsonl";
    const std::string filler = R"({"type":"progress","data":")" + std::string(1000, 'f') + "\"}\n";
    const auto transcriptWithModelBack = [&](std::size_t bytesBack) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << filler << lookupModelLine("deep-model");
        for (std::size_t written = 0; written < bytesBack; written += filler.size())
            out << filler;
    };
    transcriptWithModelBack(600u << 10);
    EXPECT_EQ(SessionModelLookup::readModelFromTail(path), "deep-model");
    transcriptWithModelBack(3u << 20);
    EXPECT_EQ(SessionModelLookup::readModelFromTail(path), std::nullopt);

    // A small file is read whole, its first line included.
    writeFile(path, lookupModelLine("small"));
    EXPECT_EQ(SessionModelLookup::readModelFromTail(path), "small");
    EXPECT_EQ(SessionModelLookup::readModelFromTail((homePath() / "missing.jsonl").string()), std::nullopt);
}

} // namespace
} // namespace vidav
