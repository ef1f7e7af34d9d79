// The merge of found sessions over a small card store, with the census, the child folds, the subsession
// passes, the title read and the focus as stand-ins: which finds become cards and only once, what a find
// fills on a card that stands for it and what it leaves, the marks a replacing card takes over, and the one
// save and focus a batch ends with.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/ClaudeCensus/DiscoveredFinds.h"
#include "Vidav/Discovery/DiscoveryChannel.h"

#include "SmallCardStore.h"
#include "Vidav/Discovery/CodexFinds.h"
#include "Vidav/Discovery/ProcessTracking.h"
#include "Vidav/Discovery/ReturningStamps.h"
#include "Vidav/SessionFacts/RestoredCardReads.h"
#include "Vidav/Subsessions/CardFocus.h"
#include "Vidav/Subsessions/SubsessionPass.h"
#include "Vidav/Subsessions/TranscriptFollowing.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// The finds of `ids` fold as children.
struct FoldsOf : DiscoveredFolds {
    explicit FoldsOf(const std::set<std::string>& folding) : ids(folding) {}
    bool discoveredChildFolds(const DiscoveredSession& find) override { return ids.contains(find.sessionId); }
    const std::set<std::string>& ids;
};

/// The fixture stands for the title reads and the transcripts, which it records, for the returning stamps,
/// which it drops, for the census's carriers, which are `censusKeys`, for the catalogue's archive, which
/// holds back `heldBack`, for the Codex subagents, which fold onto `parentsWithCards` and route `routed`,
/// for the subsession passes, which answer `passesChange`, for the focus, which it records, and for the
/// owning process's guesses, which change nothing.
struct LoneDiscovery : TitleReads,
                       TranscriptFollowing,
                       ReturningStamps,
                       CensusDiscoveredKeys,
                       CatalogueArchive,
                       SubagentFinds,
                       SubsessionPass,
                       CardFocus,
                       OwningProcessGuesses {
    TimePoint now = sys_days{year{2026} / 12 / 17};
    VidavClock clock{[this] { return now; }};
    test::SmallCardStore store;
    ScriptedStateChores chores;
    std::map<std::string, std::string> censusKeys;
    std::set<std::string> heldBack;
    std::set<std::string> claudeChildren;
    std::set<std::string> execChildren;
    FoldsOf claudeFolds{claudeChildren};
    FoldsOf execFolds{execChildren};
    std::set<std::string> routed;
    std::set<std::string> parentsWithCards;
    bool passesChange = false;
    std::optional<std::string> active;
    std::vector<std::string> focused;
    int saves = 0;
    int refreshes = 0;
    std::vector<std::string> followed;
    std::vector<std::tuple<std::string, std::optional<std::string>, bool>> titleReads;
    std::vector<std::string> turnsStarted;
    std::vector<std::string> logLines;
    std::unique_ptr<DiscoveryChannel> channel;

    void refresh(const std::string& key, const std::optional<std::string>& providerSessionId,
                 bool readNow) override {
        titleReads.emplace_back(key, providerSessionId, readNow);
    }
    void stamp(const std::string&, const std::optional<std::string>&) override {}
    void attachIfNeeded(const std::string& key) override { followed.push_back(key); }
    std::optional<std::string> discoveredKey(const DiscoveredSession& find) const override {
        const auto key = censusKeys.find(find.sessionId);
        return key == censusKeys.end() ? std::nullopt : std::optional(key->second);
    }
    bool archiveHoldsBack(const DiscoveredSession& find, const std::set<std::string>&) override {
        return heldBack.contains(find.sessionId);
    }
    std::optional<std::string> discoveredFoldTarget(const std::string& parent) override {
        return parentsWithCards.contains(parent) ? std::optional(parent) : std::nullopt;
    }
    bool routeDiscovered(const DiscoveredSession& find) override { return routed.contains(find.sessionId); }
    bool runSubsessionPass() override { return passesChange; }
    const std::optional<std::string>& activeSessionId() const override { return active; }
    void setActiveSessionId(std::optional<std::string> key) override {
        active = key;
        focused.push_back(*key);
    }
    bool stampCodexAppBundleFromOwningProcess(const std::string&,
                                              const std::optional<ProcessIdentity>&) override {
        return false;
    }
    bool applyInheritedEnvironment(const std::string&, const std::optional<ProcessIdentity>&,
                                   std::optional<std::int32_t>,
                                   const std::optional<std::map<std::string, std::string>>&) override {
        return false;
    }

    LoneDiscovery() {
        DiscoveryChannel::Links links;
        links.clock = clock;
        links.processes = std::make_shared<ProcessTracking>();
        links.census = this;
        links.archive = this;
        chores.cards = [this](const std::string& providerSessionId) -> std::optional<std::string> {
            for (const auto& [key, card] : store.sessions)
                if (card.providerSessionId == providerSessionId)
                    return key;
            return std::nullopt;
        };
        links.claudeChildren = &claudeFolds;
        links.execChildren = &execFolds;
        links.subagents = this;
        links.owners = this;
        links.transcripts = this;
        links.titles = this;
        links.returning = this;
        links.startTurn = [this](const std::string& key) { turnsStarted.push_back(key); };
        links.passes = {this};
        links.focus = this;
        links.chores = &chores;
        chores.onSave = [this] { ++saves; };
        chores.onRefresh = [this](TimePoint) { ++refreshes; };
        chores.onLog = [this](std::string_view, std::string_view line) { logLines.emplace_back(line); };
        channel = std::make_unique<DiscoveryChannel>(store, std::move(links));
    }

    DiscoveredSession find(const std::string& id, const std::string& source = "claude",
                           const std::string& cwd = "/work/app") const {
        DiscoveredSession found;
        found.sessionId = id;
        found.source = source;
        found.cwd = cwd;
        found.modifiedAt = now - minutes(5);
        return found;
    }

    SessionSnapshot& hookCard(const std::string& id, const std::string& source = "claude") {
        SessionSnapshot card(now - hours(1), clock);
        card.source = source;
        card.cwd = "/work/app";
        card.providerSessionId = id;
        return store.sessions.insert_or_assign(id, std::move(card)).first->second;
    }
};

TEST(DiscoveryChannel, AFindMakesOneCardAndALaterFindFillsOnlyWhatItLacks) {
    LoneDiscovery lone;
    DiscoveredSession first = lone.find("c1");
    first.recentMessages = {ChatMessage(true, "first ask"), ChatMessage(false, "reply")};
    first.entrypoint = "cli";
    first.transcriptPath = "/work/app/c1.jsonl";
    first.seedsTurnInProgress = true;
    DiscoveredSession again = lone.find("c1");
    again.model = "claude-opus";
    again.entrypoint = "vscode";

    lone.channel->integrate({first, again});
    ASSERT_EQ(lone.store.sessions.size(), 1u) << "one id twice makes one card";
    const SessionSnapshot& card = lone.store.sessions.at("c1");
    EXPECT_EQ(card.providerSessionId, "c1");
    EXPECT_EQ(card.lastUserPrompt, "first ask");
    EXPECT_EQ(card.lastAssistantMessage, "reply");
    EXPECT_EQ(card.transcriptPath, "/work/app/c1.jsonl");
    EXPECT_EQ(card.model, "claude-opus") << "the second find fills what the first lacked";
    EXPECT_EQ(card.entrypoint, "cli") << "but leaves what the card has";
    EXPECT_EQ(lone.turnsStarted, std::vector<std::string>{"c1"}) << "only the find that made the card seeds";
    ASSERT_EQ(lone.titleReads.size(), 2u);
    EXPECT_EQ(lone.titleReads[0], std::make_tuple(std::string("c1"), std::optional<std::string>("c1"), true))
        << "a new card's title is read at once";
    EXPECT_FALSE(std::get<2>(lone.titleReads[1])) << "a matched card's is queued";
    EXPECT_EQ(lone.followed, (std::vector<std::string>{"c1", "c1"}));
    EXPECT_EQ(lone.focused, std::vector<std::string>{"c1"});
    EXPECT_EQ(lone.saves, 1) << "one save for the batch";
    EXPECT_EQ(lone.refreshes, 1);
}

TEST(DiscoveryChannel, AHookCardKeepsWhatItHasAndACardOfAnotherSessionRefusesTheFind) {
    LoneDiscovery lone;
    SessionSnapshot& hooked = lone.hookCard("h1", "codex");
    hooked.model = "gpt-5";
    hooked.entrypoint = "cli";
    hooked.sessionTitle = "the user's title";
    hooked.codexParentThreadId = "parent-a";
    hooked.recentMessages = {ChatMessage(true, "ask"), ChatMessage(false, "a longer live reply")};
    hooked.lastUserPrompt = "ask";
    const SessionSnapshot before = hooked;
    lone.active = "h1";

    DiscoveredSession same = lone.find("h1", "codex");
    same.model = "gpt-4";
    same.entrypoint = "exec";
    same.catalogueName = "catalogue title";
    same.parentSessionId = "parent-b";
    same.recentMessages = {ChatMessage(true, "ask")};
    DiscoveredSession other = lone.find("x2", "codex");
    lone.hookCard("other-card", "codex").providerSessionId = "someone-else";
    lone.store.sessions.at("other-card").cwd = "/work/other";
    other.cwd = "/work/other";

    lone.channel->integrate({same, other});
    const SessionSnapshot& after = lone.store.sessions.at("h1");
    EXPECT_EQ(after.model, before.model);
    EXPECT_EQ(after.entrypoint, before.entrypoint);
    EXPECT_EQ(after.sessionTitle, before.sessionTitle);
    EXPECT_EQ(after.codexParentThreadId, before.codexParentThreadId);
    EXPECT_EQ(after.recentMessages.size(), 2u) << "a card further than the store keeps its lines";
    EXPECT_EQ(after.lastUserPrompt, "ask");
    EXPECT_FALSE(lone.store.sessions.contains("x2")) << "the other session's card took it and refused it";
    ASSERT_EQ(lone.logLines.size(), 1u);
    EXPECT_NE(lone.logLines[0].find("existing=other-card discovered=x2"), std::string::npos);
    EXPECT_TRUE(lone.focused.empty()) << "a focus that is set stays";
}

TEST(DiscoveryChannel, AFindThatIsNoCardOfItsOwnMakesNone) {
    struct Case {
        const char* name;
        void (*arrange)(LoneDiscovery&, DiscoveredSession&);
        bool saved;
    };
    const std::vector<Case> cases{
        {"held back by the catalogue's archive",
         [](LoneDiscovery& l, DiscoveredSession& f) { l.heldBack.insert(f.sessionId); }, false},
        {"a folded Claude child",
         [](LoneDiscovery& l, DiscoveredSession& f) { l.claudeChildren.insert(f.sessionId); }, false},
        {"a folded codex exec child",
         [](LoneDiscovery& l, DiscoveredSession& f) { l.execChildren.insert(f.sessionId); }, false},
        {"a subagent routed to its parent",
         [](LoneDiscovery& l, DiscoveredSession& f) { l.routed.insert(f.sessionId); }, true},
        {"a catalogue subagent while the mode separates",
         [](LoneDiscovery& l, DiscoveredSession& f) {
             f.catalogueParentFor = "p";
             l.chores.mode = "separate";
         },
         false},
        {"a catalogue subagent whose parent has a card",
         [](LoneDiscovery& l, DiscoveredSession& f) {
             f.catalogueParentFor = "p";
             l.parentsWithCards.insert("p");
         },
         false},
    };
    for (const Case& c : cases) {
        LoneDiscovery lone;
        DiscoveredSession found = lone.find("s1", "codex");
        c.arrange(lone, found);
        lone.channel->integrate({found});
        EXPECT_TRUE(lone.store.sessions.empty()) << c.name;
        EXPECT_EQ(lone.store.writes, 0) << c.name;
        EXPECT_EQ(lone.saves, c.saved ? 1 : 0) << c.name;
        EXPECT_EQ(lone.refreshes, 1) << c.name;
    }
}

TEST(DiscoveryChannel, ACensusKeyPlacesTheFindOnTheCensusCardAndACatalogueSubagentWithoutParentShows) {
    LoneDiscovery lone;
    lone.censusKeys = {{"c1", "census:c1"}};
    lone.hookCard("census:c1").model.reset();
    DiscoveredSession census = lone.find("c1");
    census.model = "claude-sonnet";
    DiscoveredSession subagent = lone.find("sub", "codex", "/work/sub");
    subagent.catalogueParentFor = "p";
    subagent.catalogueName = "  the subagent  ";

    lone.channel->integrate({census, subagent});
    EXPECT_FALSE(lone.store.sessions.contains("c1"));
    EXPECT_EQ(lone.store.sessions.at("census:c1").model, "claude-sonnet");
    ASSERT_FALSE(lone.titleReads.empty());
    EXPECT_EQ(std::get<1>(lone.titleReads[0]), "c1") << "the title is read under the find's own id";
    ASSERT_TRUE(lone.store.sessions.contains("sub"));
    EXPECT_EQ(lone.store.sessions.at("sub").sessionTitle, "the subagent") << "the catalogue's title, trimmed";
}

TEST(DiscoveryChannel, NothingChangedSavesNothingButAChangingSubsessionPassSaves) {
    for (const bool passesChange : {false, true}) {
        LoneDiscovery lone;
        lone.hookCard("h1");
        lone.passesChange = passesChange;
        lone.channel->integrate({});
        EXPECT_EQ(lone.saves, passesChange ? 1 : 0) << passesChange;
        EXPECT_EQ(lone.focused, passesChange ? std::vector<std::string>{"h1"} : std::vector<std::string>{})
            << passesChange;
        EXPECT_EQ(lone.refreshes, 1) << passesChange;
    }
}

TEST(DiscoveryChannel, AReplacingCardTakesOnlyTheMarksItLacks) {
    LoneDiscovery lone;
    SessionSnapshot old(lone.now - hours(2), lone.clock);
    old.parked = true;
    old.archived = true;
    old.archivedAt = lone.now - hours(1);
    old.manuallyDone = true;
    old.manualRestPhase = SessionRestPhase::dormant;
    lone.hookCard("new").parked = true;

    lone.channel->carryUserMarks(old, "new");
    lone.channel->carryUserMarks(old, "no such card");
    const std::vector<std::pair<std::string, StatusInput>> fed{
        {"new", StatusInput::sessionArchived()}, {"new", StatusInput::restMoved(SessionRestPhase::dormant)}};
    EXPECT_EQ(lone.store.statusInputs, fed)
        << "parked is not fed again to a parked card; a missing card gets none";
    EXPECT_TRUE(lone.store.sessions.at("new").manuallyDone);
    EXPECT_FALSE(lone.store.sessions.at("new").archivedAt)
        << "the archive time is carried only onto a card the input archived";
}

} // namespace
} // namespace vidav::testing
