// The account tags channel on its own, over a small card store and real identity files in a temporary
// folder: which cards are probed, what a probe's read changes on a card and when it is saved, and which tag
// a card shows.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/AccountUsage/AccountTagChannel.h"
#include "Vidav/AccountUsage/HerdrAccountHints.h"

#include "SmallCardStore.h"
#include "TestClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string identityFile(const std::string& email, const std::string& account) {
    return R"({"numStartups":3,"oauthAccount":{"emailAddress":")" + email + R"(","accountUuid":")" + account +
           R"(","organizationRateLimitTier":"default_claude_max_5x"}})";
}

/// The fixture stands for herdr: its hints are `herdrAccounts`.
struct LoneAccountTags : HerdrAccountHints {
    TestClock clock{TimePoint{std::chrono::seconds{1'800'000'000}}};
    ManualMainQueue mainQueue;
    test::SmallCardStore store;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::map<std::string, std::string> herdrAccounts;
    TemporaryDirectory folder{"vidav-account-tags"};
    SerialQueue probes{"test-probes"};
    int saves = 0;
    ScriptedStateChores chores;
    int dispatched = 0;
    std::unique_ptr<AccountTagChannel> channel;

    LoneAccountTags() {
        AccountTagChannel::Links links;
        links.clock = clock.clock();
        links.mainQueue = &mainQueue;
        links.alive = alive;
        links.chores = &chores;
        chores.onSave = [this] { ++saves; };
        links.herdr = this;
        channel = std::make_unique<AccountTagChannel>(store, std::move(links));
        channel->setDispatch([this](std::function<void()> work) {
            ++dispatched;
            probes.async(std::move(work));
        });
    }

    const std::map<std::string, std::string>& sessionHerdrAccounts() const override { return herdrAccounts; }

    /// A configuration store under the temporary folder, its identity file naming `email`.
    std::string storeOf(const std::string& name, const std::string& email, const std::string& account) {
        const fs::path dir = folder.path() / name;
        fs::create_directories(dir);
        writeFile(dir / ".claude.json", identityFile(email, account));
        return dir.string();
    }

    SessionSnapshot& card(const std::string& key, std::optional<std::string> configStore,
                          const std::string& source = "claude") {
        SessionSnapshot fresh(std::nullopt, clock.clock());
        fresh.source = source;
        fresh.claudeStore = std::move(configStore);
        return store.sessions.insert_or_assign(key, fresh).first->second;
    }

    /// Runs the probes started so far and applies their reads.
    void settle() {
        probes.waitUntilIdle();
        mainQueue.runPending();
    }

    void probe(const std::string& key) {
        channel->maybeResolveAccount(key);
        settle();
    }
};

TEST(AccountTagChannel, OnlyLocalClaudeCardsWithAStoreAreProbedOneAtATime) {
    LoneAccountTags tags;
    const std::string store = tags.storeOf("c", "ada@example.com", "u-ada");
    tags.card("local", store);
    tags.card("default", "");
    tags.card("remote", store).remoteHostId = "box";
    tags.card("codex", store, "codex");
    tags.card("no store", std::nullopt);
    for (const char* key : {"remote", "codex", "no store", "missing"})
        tags.channel->maybeResolveAccount(key);
    EXPECT_EQ(tags.dispatched, 0);

    tags.channel->maybeResolveAccount("local");
    tags.channel->maybeResolveAccount("local");
    tags.channel->maybeResolveAccount("default");
    EXPECT_EQ(tags.dispatched, 2) << "a call while its probe is in flight starts nothing";
    EXPECT_EQ(tags.channel->probesInFlight(), (std::set<std::string>{"default", "local"}));
    tags.settle();
    EXPECT_TRUE(tags.channel->probesInFlight().empty());
    tags.probe("local");
    EXPECT_EQ(tags.dispatched, 3) << "the next call after the read landed probes again";
}

TEST(AccountTagChannel, AProbeRecordsTheAccountOnceAndAnUnchangedFileWritesNothing) {
    LoneAccountTags tags;
    const std::string store = tags.storeOf("c", "Ada@Example.com", "u-ada");
    tags.card("s", store);
    const TimePoint seenAt = tags.clock.now();
    tags.probe("s");
    const SessionAccountObservation expected{
        .accountUuid = "u-ada", .store = store, .observedAt = seenAt, .email = "Ada@Example.com"};
    EXPECT_EQ(tags.store.sessions.at("s").accountFirst, expected);
    EXPECT_EQ(tags.store.sessions.at("s").accountLatest, expected);
    EXPECT_EQ(tags.saves, 1);
    EXPECT_EQ(tags.store.writes, 1);
    EXPECT_EQ(tags.channel->shownAccount("s"), (AccountTagIdentity{"Ada@Example.com", "u-ada"}));
    EXPECT_EQ(tags.channel->accountTagWords("s"), (AccountTagWords{"ada", std::nullopt}));

    tags.clock.advance(60s);
    tags.probe("s");
    EXPECT_EQ(tags.saves, 1);
    EXPECT_EQ(tags.store.writes, 1);
    EXPECT_EQ(tags.store.sessions.at("s").accountLatest, expected);
}

TEST(AccountTagChannel, AReadOfAStoreTheCardHasLeftIsDropped) {
    LoneAccountTags tags;
    const std::string first = tags.storeOf("one", "ada@example.com", "u-ada");
    const std::string second = tags.storeOf("two", "bob@example.com", "u-bob");
    tags.card("s", first);
    tags.channel->maybeResolveAccount("s");
    tags.probes.waitUntilIdle();
    tags.store.sessions.at("s").claudeStore = second;
    tags.mainQueue.runPending();
    EXPECT_EQ(tags.store.sessions.at("s").accountLatest, std::nullopt);
    EXPECT_EQ(tags.saves, 0);
    EXPECT_TRUE(tags.channel->probesInFlight().empty());

    tags.probe("s");
    ASSERT_TRUE(tags.store.sessions.at("s").accountLatest.has_value());
    EXPECT_EQ(tags.store.sessions.at("s").accountLatest->accountUuid, "u-bob");
}

TEST(AccountTagChannel, TheTagFollowsTheIdentityFile) {
    LoneAccountTags tags;
    const std::string store = tags.storeOf("c", "ada@example.com", "u-ada");
    const fs::path file = fs::path(store) / ".claude.json";
    tags.card("s", store);
    tags.probe("s");
    ASSERT_TRUE(tags.channel->shownAccount("s").has_value());

    // A file that cannot be understood, or is gone, leaves the tag alone.
    for (const std::string& bad : {std::string("{\"oauthAccount\":"), std::string("[1]")}) {
        writeFile(file, bad);
        tags.probe("s");
        EXPECT_TRUE(tags.channel->shownAccount("s").has_value()) << bad;
    }
    fs::remove(file);
    tags.probe("s");
    EXPECT_TRUE(tags.channel->shownAccount("s").has_value()) << "no file";
    EXPECT_EQ(tags.saves, 1);

    // Signing out hides it until an account is read again.
    writeFile(file, R"({"oauthAccount":null})");
    tags.probe("s");
    EXPECT_TRUE(tags.store.sessions.at("s").accountSignedOut);
    EXPECT_EQ(tags.channel->accountTagWords("s"), std::nullopt);
    writeFile(file, identityFile("ada@example.com", "u-ada"));
    tags.probe("s");
    EXPECT_TRUE(tags.channel->shownAccount("s").has_value());

    // Another account signed in to the store: the first stays, the latest follows, and no tag is shown.
    writeFile(file, identityFile("bob@example.com", "u-bob"));
    tags.probe("s");
    EXPECT_EQ(tags.store.sessions.at("s").accountFirst->accountUuid, "u-ada");
    EXPECT_EQ(tags.store.sessions.at("s").accountLatest->accountUuid, "u-bob");
    EXPECT_EQ(tags.channel->shownAccount("s"), std::nullopt);
    EXPECT_EQ(tags.saves, 4);
}

TEST(AccountTagChannel, SameNamedAccountsShowTheirDomainsAndHerdrCanHideATag) {
    LoneAccountTags tags;
    tags.card("work", tags.storeOf("work", "jo@acme.com", "u-work"));
    tags.card("home", tags.storeOf("home", "Jo@Example.org", "u-home"));
    tags.card("other", tags.storeOf("other", "ann@acme.com", "u-ann"));
    for (const char* key : {"work", "home", "other"})
        tags.channel->maybeResolveAccount(key);
    tags.settle();
    EXPECT_EQ(tags.channel->accountTagWords("work")->line(), "jo \u00b7 acme");
    EXPECT_EQ(tags.channel->accountTagWords("home")->line(), "jo \u00b7 example");
    EXPECT_EQ(tags.channel->accountTagWords("other")->line(), "ann");

    tags.herdrAccounts["work"] = "jo@example.org";
    tags.herdrAccounts["other"] = "ann@acme.com";
    EXPECT_EQ(tags.channel->accountTagWords("work"), std::nullopt) << "herdr names another address";
    EXPECT_EQ(tags.channel->accountTagWords("other")->line(), "ann");
    EXPECT_EQ(tags.channel->accountTagWords("nobody"), std::nullopt);
}

TEST(AccountTagChannel, AReadLandingAfterTheStateIsGoneIsDropped) {
    LoneAccountTags tags;
    tags.card("s", tags.storeOf("c", "ada@example.com", "u-ada"));
    tags.channel->maybeResolveAccount("s");
    tags.probes.waitUntilIdle();
    *tags.alive = false;
    tags.mainQueue.runPending();
    EXPECT_EQ(tags.store.sessions.at("s").accountLatest, std::nullopt);
    EXPECT_EQ(tags.saves, 0);
}

TEST(AccountTagChannel, TheMapsTheUsageMetersRead) {
    const TimePoint t0{std::chrono::seconds{1'800'000'000}};
    SessionMap sessions;
    SessionSnapshot both(t0, VidavClock{[t0] { return t0; }});
    both.lastActivity = t0 + 5min;
    both.accountFirst = SessionAccountObservation{.accountUuid = "u1", .email = "old@example.com"};
    both.accountLatest = SessionAccountObservation{.accountUuid = "u1", .email = "new@example.com"};
    SessionSnapshot blank = both;
    blank.startTime = t0 + 10min; // a start stamped after the last activity counts as the later
    blank.accountFirst = SessionAccountObservation{.accountUuid = "u2", .email = "two@example.com"};
    blank.accountLatest = SessionAccountObservation{.accountUuid = "u2", .email = ""};
    SessionSnapshot restored = both;
    restored.accountFirst = SessionAccountObservation{.accountUuid = "u3"};
    restored.accountLatest.reset();
    sessions.emplace("a", both);
    sessions.emplace("b", blank);
    sessions.emplace("c", restored);
    EXPECT_EQ(AccountTagChannel::accountEmailMap(sessions),
              (std::map<std::string, std::string>{{"u1", "new@example.com"}, {"u2", "two@example.com"}}));
    EXPECT_EQ(AccountTagChannel::sessionActivityMap(sessions),
              (std::map<std::string, TimePoint>{{"a", t0 + 5min}, {"b", t0 + 10min}, {"c", t0 + 5min}}));

    TemporaryDirectory folder("vidav-transcript-write");
    const fs::path transcript = folder.path() / "t.jsonl";
    writeFile(transcript, "{}\n");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'800'000'123, 456}};
    ASSERT_EQ(::utimensat(AT_FDCWD, transcript.c_str(), times, 0), 0);
    EXPECT_EQ(AccountTagChannel::transcriptLastWrite(transcript.string()),
              TimePoint(std::chrono::seconds{1'800'000'123}) + std::chrono::nanoseconds{456});
    EXPECT_EQ(AccountTagChannel::transcriptLastWrite((folder.path() / "missing.jsonl").string()),
              std::nullopt);
}

} // namespace
} // namespace vidav::testing
