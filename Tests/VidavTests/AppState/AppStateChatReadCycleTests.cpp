// The desktop chat app's store read cycle on the real state: when the presence tick reads the store, how a
// read lands in its fixed order, and how chat cards retire, withdraw and yield to Virare's cloud tasks. The
// reads run on the cycle's own queue; a test waits for them and then drives the main queue by hand.
#include "AppStateTestSupport.h"
#include "Vidav/Card/ArchiveChannel.h"

#include "TestPaths.h"
#include "ZovirOrez/Claudechat/ClaudechatStoreReader.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::AppStateFixture;

/// A conversation as the store reader decodes it.
DecodedConversation readCycleConversation(std::string id, TimePoint lastActivity, bool running = false) {
    DecodedConversation conversation;
    conversation.id = std::move(id);
    conversation.title = "Chat";
    conversation.lastActivityAt = lastActivity;
    conversation.lastMessageRole = MessageRole::assistant;
    conversation.isRunning = running;
    return conversation;
}

/// A reader that hands out a set report and can hold a read until the test lets it go.
class HeldReader final : public ClaudechatStoreReader {
public:
    using ClaudechatStoreReader::readRecentReport;

    std::optional<std::vector<DecodedConversation>> readRecent(TimePoint, Window) const override {
        return std::nullopt;
    }
    ClaudechatReadReport readRecentReport(TimePoint, Window, bool includeChats) const override {
        std::unique_lock lock(mutex_);
        ++reads_;
        includedChats_.push_back(includeChats);
        ++running_;
        maxRunning_ = std::max(maxRunning_, running_);
        released_.wait(lock, [this] { return !holding_; });
        --running_;
        ClaudechatReadReport report = report_;
        if (!includeChats)
            report.conversations.reset();
        return report;
    }

    void setReport(ClaudechatReadReport report) {
        const std::lock_guard lock(mutex_);
        report_ = std::move(report);
    }
    void hold() {
        const std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    int reads() const {
        const std::lock_guard lock(mutex_);
        return reads_;
    }
    std::vector<bool> includedChats() const {
        const std::lock_guard lock(mutex_);
        return includedChats_;
    }
    int maxRunning() const {
        const std::lock_guard lock(mutex_);
        return maxRunning_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    ClaudechatReadReport report_;
    bool holding_ = false;
    mutable int reads_ = 0;
    mutable int running_ = 0;
    mutable int maxRunning_ = 0;
    mutable std::vector<bool> includedChats_;
};

/// Every cache reading is a saved list with one task.
struct OneTaskSource final : VirareCloudTaskSource {
    VirareCloudReading reading(const ReactQueryCacheReading&) const override {
        VirareCloudTaskList list;
        list.isSaved = true;
        list.tasks.push_back(VirareCloudTask{.sessionId = "cse_1"});
        return VirareCloudReading{list};
    }
};

/// Virare's side as the cycle meets it: the cloud readings landed and the chats attached to cloud tasks.
struct ReadCycleVirare final : DesktopChatHosts {
    std::vector<VirareCloudReading> landed;
    std::map<std::string, std::string> attached;
    void landVirareCloudReading(const VirareCloudReading& reading, TimePoint) override {
        landed.push_back(reading);
    }
    std::map<std::string, std::string> virareCloudAttachedChats() const override { return attached; }
};

struct ReadCycleHarness {
    std::shared_ptr<HeldReader> reader = std::make_shared<HeldReader>();
    std::shared_ptr<std::optional<TimePoint>> logMtime = std::make_shared<std::optional<TimePoint>>();
    std::shared_ptr<ReadCycleVirare> virare = std::make_shared<ReadCycleVirare>();
    AppStateFixture fixture{[this](AppStateServices& services) {
        ClaudechatReadCycle::Store store;
        store.reader = reader;
        store.newestLogMtime = [mtime = logMtime] { return *mtime; };
        store.cloudTasks = std::make_shared<OneTaskSource>();
        services.claudechatStore = std::move(store);
        services.desktopChat = virare;
    }};

    ReadCycleHarness() { setSwitches(true, true); }
    ~ReadCycleHarness() { reader->release(); }

    AppState& state() { return *fixture.state; }
    TimePoint now() const { return fixture.clock.now(); }
    void setSwitches(bool chat, bool virareOn) {
        fixture.settings.setValue("cli_enabled_claudechat", chat);
        fixture.settings.setValue("cli_enabled_virare", virareOn);
    }
    void tick() { state().claudechatReadCycle().presenceTick(); }
    /// Lets every dispatched read finish and lands it.
    void landReads() {
        state().claudechatReadCycle().waitForReads();
        fixture.queue.runPending();
    }
    std::uint64_t dispatched() { return state().claudechatReadCycle().readGenerations(); }
    void
    report(std::vector<DecodedConversation> conversations,
           std::optional<std::map<std::string, PromptKind>> asking = std::map<std::string, PromptKind>{}) {
        ClaudechatReadReport read;
        read.conversations = std::move(conversations);
        read.askingConversations = std::move(asking);
        reader->setReport(std::move(read));
    }
    void land(std::vector<DecodedConversation> conversations,
              std::optional<std::map<std::string, PromptKind>> asking = std::map<std::string, PromptKind>{}) {
        ClaudechatReadReport read;
        read.conversations = std::move(conversations);
        read.askingConversations = std::move(asking);
        state().claudechatReadCycle().applyReport(read, now(), now());
    }
    /// A chat card made the way the store side makes it.
    void chatCard(const std::string& conversation, TimePoint lastActivity, bool running = false) {
        const DecodedConversation read = readCycleConversation(conversation, lastActivity, running);
        state().claudechatCards().applyState(ClaudechatState::derive(read), "claudechat:" + conversation,
                                             read, now());
    }
    SessionSnapshot& otherCard(const std::string& id, const std::string& source) {
        SessionSnapshot& card = fixture.addCard(id, AgentActivity::working);
        card.source = source;
        return card;
    }
    void edit(const std::string& id, const std::function<void(SessionSnapshot&)>& change) {
        state().updateSessions([&](SessionMap& cards) { change(cards.at(id)); });
    }
    bool has(const std::string& id) { return state().cards().contains(id); }
    const SessionSnapshot& card(const std::string& id) { return state().cards().at(id); }
    std::size_t chatLines(std::string_view start) const {
        return static_cast<std::size_t>(std::ranges::count_if(fixture.logLines, [&](const std::string& line) {
            return line.starts_with("claudechat: ") && line.substr(12).starts_with(start);
        }));
    }
};

class ChatReadCycleTest : public ::testing::Test, public ReadCycleHarness {};

TEST_F(ChatReadCycleTest, TheTickReadsWhenTheLogMovesOrAConsumerJoins) {
    report({readCycleConversation("c1", now() - 1min)});
    tick();
    EXPECT_EQ(dispatched(), 0U) << "no log file and none remembered: nothing to read";
    EXPECT_EQ(state().claudechatReadCycle().consumers(), ClaudeStoreReadConsumers::chatCards())
        << "the desktop app does not run, so the cloud tasks want nothing";

    *logMtime = now() - 5s;
    tick();
    EXPECT_EQ(dispatched(), 1U);
    EXPECT_TRUE(state().claudechatReadCycle().readInFlight());
    landReads();
    EXPECT_FALSE(state().claudechatReadCycle().readInFlight());
    EXPECT_TRUE(has("claudechat:c1"));
    tick();
    EXPECT_EQ(dispatched(), 1U) << "an unchanged log time reads nothing";

    // The desktop app starts: the cloud tasks join and force a read of the unchanged store.
    state().setClaudeDesktopRunning(true);
    tick();
    EXPECT_EQ(dispatched(), 2U);
    landReads();
    EXPECT_EQ(reader->includedChats(), (std::vector<bool>{true, true}));
    ASSERT_EQ(virare->landed.size(), 1U) << "the read also brought the cloud-task reading";
    EXPECT_EQ(virare->landed.front().list->tasks.front().sessionId, "cse_1");

    // The log goes away: the time differs from the one remembered, so one read runs and then none.
    *logMtime = std::nullopt;
    tick();
    tick();
    EXPECT_EQ(dispatched(), 3U);
    landReads();
}

TEST_F(ChatReadCycleTest, NeverTwoReadsAtOnceAndAConsumerThatDroppedOutForcesARead) {
    state().setClaudeDesktopRunning(true);
    *logMtime = now();
    reader->hold();
    tick();
    EXPECT_EQ(dispatched(), 1U);
    *logMtime = now() + 1s;
    setSwitches(true, false);
    tick();
    EXPECT_EQ(dispatched(), 1U) << "a read is in flight";
    EXPECT_EQ(state().claudechatReadCycle().consumers(), ClaudeStoreReadConsumers::chatCards())
        << "the cloud tasks dropped out while the read ran";
    reader->release();
    landReads();
    EXPECT_TRUE(virare->landed.empty()) << "Virare is off now: the cloud reading is dropped";

    tick(); // the changed log time
    landReads();
    EXPECT_EQ(dispatched(), 2U);
    setSwitches(true, true);
    tick();
    EXPECT_EQ(dispatched(), 3U) << "the returning consumer forces a read";
    landReads();
    EXPECT_EQ(reader->maxRunning(), 1);
    EXPECT_EQ(virare->landed.size(), 1U);
}

TEST_F(ChatReadCycleTest, AReadLandingAfterTheChatWasTurnedOffRetiresInstead) {
    chatCard("asking", now() - 1min);
    state().claudechatCards().openStoreAsk("claudechat:asking", PromptKind::question, now(), false);
    chatCard("quiet", now() - 1min);
    ASSERT_EQ(card("claudechat:asking").status, AgentActivity::needsInput);
    report({readCycleConversation("fresh", now() - 1min)});
    *logMtime = now();
    reader->hold();
    tick();
    setSwitches(false, true);
    reader->release();
    landReads();
    EXPECT_FALSE(has("claudechat:fresh")) << "the report is not applied";
    EXPECT_FALSE(has("claudechat:quiet"));
    for (const auto& [id, shown] : state().cards())
        EXPECT_TRUE(shown.openPrompts.empty()) << id << ": every store ask is resolved";
}

TEST_F(ChatReadCycleTest, StoppingDiscoveryCancelsTheReadInFlight) {
    report({readCycleConversation("c1", now() - 1min)});
    *logMtime = now();
    reader->hold();
    tick();
    state().stopSessionDiscovery();
    EXPECT_FALSE(state().claudechatReadCycle().readInFlight());
    reader->release();
    landReads();
    EXPECT_FALSE(has("claudechat:c1")) << "a cancelled read lands nothing";
}

TEST_F(ChatReadCycleTest, AnUnchangedSummaryLineIsLoggedOnce) {
    ClaudechatReadReport read;
    read.summary = ClaudechatReadSummary{};
    read.summary->store = ClaudechatReadSummary::Store::absent;
    reader->setReport(read);
    for (int change = 0; change < 2; ++change) {
        *logMtime = now() + std::chrono::seconds(change);
        tick();
        landReads();
    }
    EXPECT_EQ(dispatched(), 2U);
    EXPECT_EQ(chatLines("claudechat read: store="), 1U);
    EXPECT_TRUE(state().cards().empty()) << "a report without conversations changes no card";
}

TEST_F(ChatReadCycleTest, AStorePastTheReadsBudgetSaysSoOnceUntilAReadCopiesItWhole) {
    // Reads whose copy left files out (each a little differently, as a growing store does), one that copied
    // everything, and one that left files out again.
    const auto readOf = [&](std::int64_t leftOut, int change) {
        ClaudechatReadReport read;
        read.copy = {.copiedFiles = 3,
                     .copiedBytes = std::uint64_t{100} << 20,
                     .leftOutFiles = leftOut,
                     .leftOutBytes = static_cast<std::uint64_t>(leftOut) * (std::uint64_t{100} << 20)};
        reader->setReport(read);
        *logMtime = now() + std::chrono::seconds(change);
        tick();
        landReads();
    };
    readOf(5, 0);
    readOf(6, 1);
    readOf(6, 2);
    EXPECT_EQ(dispatched(), 3U);
    EXPECT_EQ(chatLines("claudechat read: 5 store files (500 MiB) not copied: a read copies at most 128 MiB, "
                        "the newest files first (3 copied, 100 MiB)"),
              1U);
    EXPECT_EQ(chatLines("claudechat read: 6 store files"), 0U) << "said once while the store stays past it";
    readOf(0, 3);
    EXPECT_EQ(chatLines("claudechat read: 0 store files"), 0U) << "a whole copy says nothing";
    readOf(2, 4);
    EXPECT_EQ(chatLines("claudechat read: 2 store files (200 MiB) not copied"), 1U);
}

TEST_F(ChatReadCycleTest, TheLandingSkipsVirareWorkAgedChatsAndKeepsTheLinksOfCardsThatStay) {
    // "C3" is Virare work with its own card; its parked chat card stays, and so do its links.
    otherCard("virare:C3", "virare");
    chatCard("C3", now() - 2min);
    state().panel().parkSession("claudechat:C3");
    otherCard("virare:audit-9", "virare");
    DecodedConversation virareWork = readCycleConversation("C3", now() - 1min, true);
    virareWork.linkedSessionIds = {"cse_7", "local-8"};
    DecodedConversation linkedToAudit = readCycleConversation("c4", now() - 1min);
    linkedToAudit.linkedSessionIds = {"audit-9", "cse_8"};
    land({readCycleConversation("c2", now() - 1min), virareWork, readCycleConversation("c1", now() - 1800s),
          linkedToAudit});
    EXPECT_TRUE(has("claudechat:c2"));
    EXPECT_FALSE(has("claudechat:c1")) << "1800 s old: out of the window";
    EXPECT_FALSE(has("claudechat:c4")) << "linked to a Virare card";
    EXPECT_NE(card("claudechat:C3").status, AgentActivity::working) << "the skipped chat is not applied";
    EXPECT_EQ(state().claudechatCards().tables().cloudLinks,
              (std::map<std::string, std::vector<std::string>>{{"c3", {"cse_7"}}}))
        << "c4's links are pruned: it has no chat card";
}

TEST_F(ChatReadCycleTest, AReadOfOnlyAgedChatsMakesNoCardReleasesAsksAndWithdraws) {
    chatCard("asking", now() - 1min);
    state().claudechatCards().openStoreAsk("claudechat:asking", PromptKind::permission, now(), false);
    chatCard("parked", now() - 1min, true);
    state().panel().parkSession("claudechat:parked");
    chatCard("plain", now() - 1min);
    land({readCycleConversation("asking", now() - 31min), readCycleConversation("new", now() - 40min)});
    EXPECT_FALSE(has("claudechat:new"));
    EXPECT_FALSE(has("claudechat:asking")) << "its ask released, nothing protects it";
    EXPECT_FALSE(has("claudechat:plain"));
    EXPECT_TRUE(has("claudechat:parked")) << "parked: never withdrawn";
}

TEST_F(ChatReadCycleTest, AgedCardsRetireAtTheWindowUnlessTheUserHoldsThem) {
    chatCard("young", now() - 1799s);
    chatCard("old", now() - 1800s);
    chatCard("parked", now() - 1h, true);
    state().panel().parkSession("claudechat:parked");
    chatCard("restored", now() - 1h);
    state().appCards().setRestoredAt("claudechat:restored", now() - 10min);
    chatCard("waiting", now() - 1h);
    state().claudechatCards().openStoreAsk("claudechat:waiting", PromptKind::question, now(), false);
    chatCard("done", now() - 1h);
    edit("claudechat:done", [](SessionSnapshot& shown) { shown.manuallyDone = true; });

    state().claudechatRetirement().withdrawAged(now());
    EXPECT_TRUE(has("claudechat:young"));
    EXPECT_FALSE(has("claudechat:old"));
    ASSERT_TRUE(has("claudechat:parked"));
    EXPECT_EQ(card("claudechat:parked").status, AgentActivity::idle) << "its observation ended";
    EXPECT_TRUE(has("claudechat:restored")) << "brought back 10 minutes ago";
    EXPECT_TRUE(has("claudechat:waiting"));
    EXPECT_TRUE(has("claudechat:done"));

    state().claudechatRetirement().withdrawAged(now() + 20min);
    EXPECT_FALSE(has("claudechat:restored")) << "the grace is over";
    EXPECT_FALSE(has("claudechat:young"));
    EXPECT_TRUE(has("claudechat:parked"));
}

TEST_F(ChatReadCycleTest, ChatsYieldToTheirCloudTasksCards) {
    otherCard("virare:cse_1", "virare");
    otherCard("virare:cse_2", "virare");
    virare->attached = {{"virare:cse_1", "c5"}, {"virare:cse_gone", "c8"}};
    chatCard("C5", now() - 1min, true);
    chatCard("c6", now() - 1min, true);
    state().claudechatCards().tables().cloudLinks["c6"] = {"cse_2"};
    state().claudechatCards().tables().windowStreaming.insert("claudechat:c6");
    state().claudechatCards().openStoreAsk("claudechat:c6", PromptKind::question, now(), false);
    edit("claudechat:c6", [](SessionSnapshot& shown) { shown.manuallyDone = true; });
    chatCard("c7", now() - 1min, true);
    state().claudechatCards().tables().cloudLinks["c7"] = {"cse_3"};
    chatCard("c8", now() - 1min, true);

    EXPECT_TRUE(state().claudechatRetirement().chatIsCloudTaskWork("C5"));
    EXPECT_FALSE(state().claudechatRetirement().chatIsCloudTaskWork("c8")) << "its cloud task has no card";
    EXPECT_TRUE(state().claudechatRetirement().chatYieldsToCloudTask("c6"));
    EXPECT_FALSE(state().claudechatRetirement().chatYieldsToCloudTask("c7"))
        << "its cloud task has no card (yet)";

    state().claudechatRetirement().yieldToCloudTasks();
    EXPECT_FALSE(has("claudechat:C5"));
    ASSERT_TRUE(has("claudechat:c6")) << "done by hand: quieted, not removed";
    EXPECT_TRUE(card("claudechat:c6").openPrompts.empty());
    EXPECT_FALSE(state().claudechatCards().tables().windowStreaming.contains("claudechat:c6"));
    EXPECT_NE(card("claudechat:c6").status, AgentActivity::working);
    EXPECT_TRUE(has("claudechat:c7"));
    EXPECT_TRUE(has("claudechat:c8"));

    // A landing neither rebuilds the cloud-task work nor keeps side tables of cards that are gone.
    state().claudechatCards().tables().storeActivity["claudechat:gone"] = ClaudechatActivity::working();
    land({readCycleConversation("C5", now() - 1min, true), readCycleConversation("c7", now() - 1min, true),
          readCycleConversation("c8", now() - 1min, true)});
    EXPECT_FALSE(has("claudechat:C5"));
    EXPECT_FALSE(state().claudechatCards().tables().storeActivity.contains("claudechat:gone"));
    EXPECT_TRUE(has("claudechat:c6")) << "done by hand: out of the read, and still not withdrawn";
    EXPECT_TRUE(has("claudechat:c7") && has("claudechat:c8")) << "both in the read";
}

TEST_F(ChatReadCycleTest, ARemovedChatStaysAwayUntilNewActivity) {
    chatCard("c1", now() - 5min);
    chatCard("c2", now() - 5min);
    for (const char* id : {"claudechat:c1", "claudechat:c2"}) {
        ASSERT_TRUE(state().panel().archiveSession(id));
        state().panel().removeArchivedSession(id);
    }
    ASSERT_EQ(state().archive().dismissedConversations().size(), 2U);

    land({readCycleConversation("c1", now() - 5min), readCycleConversation("c2", now() - 5min)});
    EXPECT_FALSE(has("claudechat:c1"));
    EXPECT_FALSE(has("claudechat:c2"));

    fixture.clock.advance(1min);
    land({readCycleConversation("c1", now() - 30s)});
    EXPECT_TRUE(has("claudechat:c1")) << "new activity brings it back";
    EXPECT_TRUE(state().archive().dismissedConversations().empty())
        << "c1's note is forgotten, and c2's since it left the read";
    land({readCycleConversation("c2", now() - 6min)});
    EXPECT_TRUE(has("claudechat:c2")) << "nothing keeps it away once forgotten";
}

/// The store Chromium wrote for the chat app's page, read through the real sweep.
TEST(ChatReadCycleRealStoreTest, TheSweepReadsAStoreChromiumWroteIntoCards) {
    namespace fs = std::filesystem;
    const std::string origin = "http_127.0.0.1_8766";
    testing::TemporaryDirectory home("chat-read-cycle");
    testing::ScopedVariable tmpdir("TMPDIR");
    const fs::path profile = home.path() / "Claude" / "IndexedDB";
    fs::create_directories(profile.parent_path());
    fs::copy(fs::path(testing::paths::ownFixtures) / "Claudechat" / "ChatStore", profile,
             fs::copy_options::recursive);
    const TimePoint readAt = parseISO8601("2026-12-01T12:00:00Z").value();
    for (const auto& item : fs::recursive_directory_iterator(profile / (origin + ".indexeddb.blob")))
        if (item.is_regular_file())
            fs::last_write_time(item.path(), std::chrono::file_clock::from_sys(readAt - 1min));
    fs::create_directories(home.path() / "tmp");
    ::setenv("TMPDIR", (home.path() / "tmp").c_str(), 1);

    AppStateFixture fixture([&](AppStateServices& services) {
        ClaudechatReadCycle::Store store;
        store.reader = std::make_shared<SystemClaudechatStoreReader>(profile, origin);
        store.newestLogMtime = [profile, origin] {
            return SystemClaudechatStoreReader::newestLogMtime(profile, origin);
        };
        store.cloudTasks = std::make_shared<SystemVirareCloudTaskSource>();
        services.claudechatStore = std::move(store);
    });
    fixture.clock.set(readAt);
    fixture.state->cleanupIdleSessions();
    fixture.state->claudechatReadCycle().waitForReads();
    fixture.queue.runPending();

    std::set<std::string> shown;
    for (const auto& [id, card] : fixture.state->cards())
        if (card.source == "claudechat")
            shown.insert(id);
    EXPECT_EQ(shown.size(), 6U) << "the store's six recent conversations";
    EXPECT_TRUE(shown.contains("claudechat:c1000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(std::ranges::count_if(fixture.logLines,
                                    [](const std::string& line) {
                                        return line.starts_with("claudechat: claudechat read: store=decoded");
                                    }),
              1);

    fixture.state->cleanupIdleSessions();
    EXPECT_EQ(fixture.state->claudechatReadCycle().readGenerations(), 1U) << "the store did not change";
}

} // namespace
} // namespace vidav
