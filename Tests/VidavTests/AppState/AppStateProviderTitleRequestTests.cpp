// The agents' titles on the cards: read from real transcripts and a real Codex index under the test's home,
// versioned per card, applied only while the card still matches, saved only when a queued read changed it.
#include "Tests/VidavTests/AppState/AppStateTestSupport.h"

#include "TestSupport.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

std::string customTitleLine(std::string_view title) {
    return R"({"type":"custom-title","customTitle":")" + std::string(title) + "\"}\n";
}
std::string aiTitleLine(std::string_view title) {
    return R"({"type":"ai-title","aiTitle":")" + std::string(title) + "\"}\n";
}
std::string fillerLines(std::size_t bytes) {
    std::string filler;
    const std::string line = R"({"type":"assistant","message":{"content":"working on it"}})"
                             "\n";
    while (filler.size() < bytes)
        filler += line;
    return filler;
}

struct TitleCase {
    const char* name;
    std::string transcript;
    TitleRead expected;
};

TEST(SessionTitleStore, CustomBeatsGeneratedAndTheTailBeatsTheHead) {
    TemporaryDirectory folder{"vidav-titles"};
    const auto custom = [](std::string title) {
        return TitleRead::of(ResolvedSessionTitle{std::move(title), SessionTitleSource::claudeCustomTitle});
    };
    const auto ai = [](std::string title) {
        return TitleRead::of(ResolvedSessionTitle{std::move(title), SessionTitleSource::claudeAiTitle});
    };
    const std::size_t window = SessionTitleStore::claudeWindow;
    const std::vector<TitleCase> cases = {
        {"custom near the start, generated near the end",
         customTitleLine("Mine") + fillerLines(3 * window) + aiTitleLine("Generated"), custom("Mine")},
        {"custom in both windows",
         customTitleLine("Head") + fillerLines(3 * window) + customTitleLine("Tail"), custom("Tail")},
        {"generated in both windows", aiTitleLine("Head") + fillerLines(3 * window) + aiTitleLine("Tail"),
         ai("Tail")},
        {"the only title between the two windows",
         fillerLines(window + 100) + customTitleLine("Hidden") + fillerLines(window + 100),
         TitleRead::of(std::nullopt)},
        {"a later blank custom title", customTitleLine("Kept") + customTitleLine("  "), custom("Kept")},
        {"the later of two custom titles", customTitleLine("First") + customTitleLine("Second"),
         custom("Second")},
        {"-title only inside another record",
         R"({"type":"user","message":{"content":"make a custom-title for \"customTitle\""}})"
         "\n",
         TitleRead::of(std::nullopt)},
        {"a title line with a bad byte", "{\"type\":\"ai-title\",\"aiTitle\":\"caf\xE9 run\"}\n",
         ai("caf\xEF\xBF\xBD run")},
        {"CR LF and U+2028 line ends",
         customTitleLine("One").insert(0, "\r\n") + "\xE2\x80\xA8" + aiTitleLine("Two"), custom("One")},
        {"an empty file", "", TitleRead::of(std::nullopt)},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.path() / "t.jsonl";
        writeFile(path, c.transcript);
        EXPECT_EQ(SessionTitleStore::readClaudeTitle(path.string()), c.expected);
    }
}

TEST(SessionTitleStore, OnlyRegularFilesAreReadAndAFifoIsNeverWaitedOn) {
    TemporaryDirectory folder{"vidav-titles"};
    const std::string fifo = (folder.path() / "fifo.jsonl").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(SessionTitleStore::readClaudeTitle(fifo), TitleRead::failed());
    EXPECT_EQ(SessionTitleStore::readClaudeTitle(folder.path().string()), TitleRead::failed());
    EXPECT_EQ(SessionTitleStore::readClaudeTitle((folder.path() / "missing").string()), TitleRead::failed());
}

TEST(SessionTitleStore, TheTranscriptPathStaysInsideTheProjectsFolder) {
    const std::string projects = ClaudeConfigPaths::configDir() + "/projects/";
    EXPECT_EQ(SessionTitleStore::claudeTitlePath("abc", std::string("/tmp/w/my_proj.x")),
              projects + ClaudeProjectDir::encoded("/tmp/w/my_proj.x") + "/abc.jsonl");
    EXPECT_EQ(SessionTitleStore::claudeTitlePath("abc", std::nullopt), std::nullopt);
    for (const char* id : {"../../etc/passwd", "a/b", "..", "x..y"})
        EXPECT_EQ(SessionTitleStore::claudeTitlePath(id, std::string("/w")), std::nullopt) << id;
}

TEST(SessionTitleStore, TheCodexIndexKeepsTheLatestNamePerThread) {
    const auto names = SessionTitleStore::codexThreadNames(
        R"({"id":"late","thread_name":"Newer","updated_at":"2026-12-02T10:00:00Z"})"
        "\n"
        R"({"id":"late","thread_name":"Older","updated_at":"2026-12-01T10:00:00Z"})"
        "\n"
        R"({"id":"tie","thread_name":"First","updated_at":"2026-12-01T10:00:00Z"})"
        "\n"
        R"({"id":"tie","thread_name":"Second","updated_at":"2026-12-01T10:00:00Z"})"
        "\n"
        R"({"id":"bare","thread_name":"First"})"
        "\n"
        R"({"id":"bare","thread_name":"Second"})"
        "\n"
        R"({"id":"fraction","thread_name":"Whole","updated_at":"2026-12-01T10:00:00Z"})"
        "\n"
        R"({"id":"fraction","thread_name":"Fractional","updated_at":"2026-12-09T10:00:00.250Z"})"
        "\n"
        R"({"id":"typed","thread_name":"Good"})"
        "\n"
        R"({"id":"typed","thread_name":"Bad time","updated_at":17})"
        "\n"
        R"({"id":"blank","thread_name":"  "})"
        "\n"
        R"({"id":5,"thread_name":"No id"})"
        "\n");
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"bare", "Second"},
                                                         {"fraction", "Whole"},
                                                         {"late", "Newer"},
                                                         {"tie", "Second"},
                                                         {"typed", "Good"}}));
}

/// An AppState with local cards whose titles come from files under the test's home.
struct TitleFixture {
    AppStateFixture app;

    AppState& state() { return *app.state; }

    SessionSnapshot& card(const std::string& key, const std::string& source,
                          std::optional<std::string> cwd = std::string("/work/site")) {
        SessionSnapshot& made = app.addCard(key);
        made.source = source;
        made.cwd = std::move(cwd);
        return made;
    }
    /// The transcript a Claude card with this id and folder is titled from.
    std::string transcript(const std::string& id, std::string_view contents,
                           const std::string& cwd = "/work/site") const {
        const std::string path = *SessionTitleStore::claudeTitlePath(id, cwd);
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, contents);
        return path;
    }
    std::string codexIndex(std::string_view contents) const {
        const fs::path path = testHome() / ".codex" / "session_index.jsonl";
        fs::create_directories(path.parent_path());
        writeFile(path, contents);
        return path.string();
    }
    /// Runs the queued reads and hands their results to the main thread.
    void settle() {
        state().providerTitles().waitForReads();
        app.queue.runPending();
    }
    const SessionSnapshot& at(const std::string& key) { return state().sessions().at(key); }
};

TEST(ProviderTitleRequest, AQueuedReadIsAppliedAndSavedAndAMemoHitIsAppliedAtOnceWithoutASave) {
    TitleFixture f;
    f.card("s", "claude");
    f.transcript("s", customTitleLine("Release notes"));

    f.state().providerTitles().refresh("s", std::nullopt, false);
    EXPECT_FALSE(f.at("s").sessionTitle) << "queued, not read on the main thread";
    EXPECT_EQ(f.at("s").providerSessionId, "s") << "a local card without an id takes its key";
    f.settle();
    EXPECT_EQ(f.at("s").sessionTitle, "Release notes");
    EXPECT_EQ(f.at("s").sessionTitleSource, SessionTitleSource::claudeCustomTitle);
    EXPECT_TRUE(f.state().saveTimerArmed()) << "a queued read that changed the card is saved";

    // The memo now knows the unchanged file: a second card's request is served at once, and saves nothing.
    f.app.queue.advance(std::chrono::seconds(3));
    ASSERT_FALSE(f.state().saveTimerArmed());
    f.card("twin", "claude");
    f.state().providerTitles().refresh("twin", std::string("s"), false);
    EXPECT_EQ(f.at("twin").sessionTitle, "Release notes");
    EXPECT_EQ(f.at("twin").providerSessionId, "s");
    EXPECT_FALSE(f.state().saveTimerArmed());
}

TEST(ProviderTitleRequest, ARestoredCardsTitleIsReadOffTheMainThread) {
    TitleFixture f;
    f.transcript("back", customTitleLine("Release notes"));
    PersistedSession record;
    record.sessionId = "back";
    record.source = "claude";
    record.cwd = "/work/site";
    record.startTime = f.app.clock.now() - std::chrono::hours(1);
    record.lastActivity = f.app.clock.now() - std::chrono::minutes(2);
    record.lastUserPrompt = "write the notes";
    f.state().restoreChannel().restore({record});
    ASSERT_TRUE(f.state().sessions().contains("back"));
    EXPECT_FALSE(f.at("back").sessionTitle) << "the launch reads no transcript on its way to the panel";
    f.settle();
    EXPECT_EQ(f.at("back").sessionTitle, "Release notes");
}

TEST(ProviderTitleRequest, AQueuedReadOvertakenByANewerRequestChangesNothing) {
    TitleFixture f;
    f.card("s", "claude");
    f.transcript("s", customTitleLine("Old"));
    f.state().providerTitles().refresh("s", std::nullopt, false);
    f.state().providerTitles().waitForReads(); // the old read is done; its result waits on the main queue

    f.transcript("s", customTitleLine("New title"));
    f.state().providerTitles().refresh("s", std::nullopt, true);
    EXPECT_EQ(f.at("s").sessionTitle, "New title");
    EXPECT_EQ(f.state().providerTitles().generations().at("s"), 2U);
    f.app.queue.runPending();
    EXPECT_EQ(f.at("s").sessionTitle, "New title") << "the older read landed after the newer one";
    EXPECT_FALSE(f.state().saveTimerArmed()) << "and an immediate read is not saved";
}

TEST(ProviderTitleRequest, AQueuedReadForACardThatChangedOrWentIsDropped) {
    TitleFixture f;
    f.card("moved", "claude");
    f.card("gone", "claude");
    f.transcript("moved", customTitleLine("Moved"));
    f.transcript("gone", customTitleLine("Gone"));
    f.state().providerTitles().refresh("moved", std::nullopt, false);
    f.state().providerTitles().refresh("gone", std::nullopt, false);
    f.state().providerTitles().waitForReads();
    f.state().updateSessions([](SessionMap& sessions) {
        sessions.at("moved").cwd = "/work/elsewhere";
        sessions.erase("gone");
    });
    f.app.queue.runPending();
    EXPECT_FALSE(f.at("moved").sessionTitle) << "the card left the folder the read was for";
    EXPECT_FALSE(f.state().providerTitles().generations().contains("gone"))
        << "a gone card's generation goes";
    EXPECT_FALSE(f.state().saveTimerArmed());
}

TEST(ProviderTitleRequest, ACodexAppCardKeepsItsThreadAndItsAppServerTitle) {
    TitleFixture f;
    SessionSnapshot& app = f.card("codexapp:t1", "codex");
    app.providerSessionId = "t1";
    app.sessionTitle = "From the app";
    app.sessionTitleSource = SessionTitleSource::codexAppServerThreadName;

    // No index at all: unreadable, and the app's own name stays.
    f.state().providerTitles().refresh("codexapp:t1", std::string("other"), true);
    EXPECT_EQ(f.at("codexapp:t1").providerSessionId, "t1") << "the desktop thread keeps its id";
    EXPECT_EQ(f.at("codexapp:t1").sessionTitle, "From the app");

    f.codexIndex(R"({"id":"t2","thread_name":"Someone else"})"
                 "\n");
    f.state().providerTitles().refresh("codexapp:t1", std::nullopt, true);
    EXPECT_EQ(f.at("codexapp:t1").sessionTitle, "From the app") << "an index without the thread";

    f.codexIndex(R"({"id":"t1","thread_name":"From the index"})"
                 "\n");
    f.state().providerTitles().refresh("codexapp:t1", std::nullopt, true);
    EXPECT_EQ(f.at("codexapp:t1").sessionTitle, "From the index");
    EXPECT_EQ(f.at("codexapp:t1").sessionTitleSource, SessionTitleSource::codexThreadName);
}

TEST(ProviderTitleRequest, WhatCannotBeReadClearsATitleTheFilesGaveAndOtherCardsAreLeftAlone) {
    TitleFixture f;
    const auto titled = [&](const std::string& key, std::optional<std::string> cwd) {
        SessionSnapshot& card = f.card(key, "claude", std::move(cwd));
        card.sessionTitle = "Stale";
        card.sessionTitleSource = SessionTitleSource::claudeAiTitle;
    };
    titled("no-folder", std::nullopt);
    titled("../../escape", std::string("/work/site"));
    titled("no-title", std::string("/work/site"));
    f.transcript("no-title", fillerLines(100));
    f.card("unsourced", "claude", std::nullopt).sessionTitle = "A nickname";
    SessionSnapshot& remote = f.card("remote", "claude");
    remote.remoteHostId = "host";
    remote.sessionTitle = "Remote";
    SessionSnapshot& gemini = f.card("gemini", "gemini");
    gemini.sessionTitle = "Gemini";

    for (const char* key : {"no-folder", "../../escape", "no-title", "unsourced", "remote", "gemini"})
        f.state().providerTitles().refresh(key, std::nullopt, true);
    f.settle();
    EXPECT_FALSE(f.at("no-folder").sessionTitle);
    EXPECT_FALSE(f.at("no-folder").sessionTitleSource);
    EXPECT_FALSE(f.at("../../escape").sessionTitle) << "an id that leaves the projects folder names no file";
    EXPECT_FALSE(f.at("no-title").sessionTitle);
    EXPECT_EQ(f.at("unsourced").sessionTitle, "A nickname") << "not a title the agent's files gave";
    EXPECT_EQ(f.at("remote").sessionTitle, "Remote");
    EXPECT_FALSE(f.at("remote").providerSessionId) << "a remote card is not touched";
    EXPECT_EQ(f.at("gemini").sessionTitle, "Gemini");
    EXPECT_FALSE(f.state().providerTitles().generations().contains("gemini"));
}

} // namespace
} // namespace vidav::testing
