// The names the user gave cards, as herdr's tabs and the cards move: the keys they are kept under, which
// cards claim them, how a tab's label keeps or drops them, and what each card is shown.
#include "HerdrTestSupport.h"
#include "Vidav/Card/CardNameChannel.h"

#include "ZovirOrez/SessionFacts/SessionNameStore.h"

namespace vidav::testing {
namespace {

using namespace std::chrono;
using Records = SessionNameStore::Records;

struct NamesFixture : HerdrFixture {
    NamesFixture() {
        countNameWrites();
        startWitness();
    }
    void store(Records records) {
        SessionNameStore::write(records, defaults());
        nameWrites = 0;
    }
};

TEST(HerdrStoredNames, ATabsLabelIsRememberedKeepsTheNameAndARenameElsewhereDropsIt) {
    NamesFixture fixture;
    const TimePoint named = fixture.app->clock.now();
    fixture.store({{"pane:p1", {.name = "Caf\u00e9", .tabID = "t1", .updatedAt = named, .sessionID = "s1"}},
                   {"claude|/w", {.name = "Loose", .updatedAt = named}}});
    const auto renamed = [&](const std::string& label) {
        fixture.emit(HerdrWitnessSubscriber::TabRenamed{"t1", label});
    };
    renamed("Build");
    ASSERT_TRUE(fixture.names().contains("pane:p1"));
    EXPECT_EQ(fixture.names().at("pane:p1").lastLabel, "Build") << "the first label is remembered";
    EXPECT_EQ(fixture.names().at("pane:p1").name, "Caf\u00e9") << "and the name stays";
    EXPECT_EQ(fixture.names().at("pane:p1").updatedAt, named);
    fixture.nameWrites = 0;
    renamed("Build");
    EXPECT_EQ(fixture.nameWrites, 0) << "the same label again changes nothing";
    renamed("Cafe\u0301"); // the user's name, decomposed
    renamed("Caf\u00e9");
    EXPECT_EQ(fixture.names().at("pane:p1").lastLabel, "Cafe\u0301");
    EXPECT_EQ(fixture.nameWrites, 1) << "the composed spelling is the same label";
    renamed("Something else");
    EXPECT_FALSE(fixture.names().contains("pane:p1")) << "renamed outside: the name goes";
    EXPECT_TRUE(fixture.names().contains("claude|/w")) << "a name without a tab is never judged";
}

TEST(HerdrStoredNames, ATabListJudgesOnlyNamesStoredBeforeItWasAskedFor) {
    NamesFixture fixture;
    TestClock& clock = fixture.app->clock;
    const TimePoint before = clock.now() - seconds(1);
    fixture.store(
        {{"pane:old", {.name = "Old", .tabID = "t1", .lastLabel = "Old", .updatedAt = before}},
         {"pane:gone", {.name = "Gone", .tabID = "t-unknown", .lastLabel = "Gone", .updatedAt = before}}});
    fixture.herdr.hold();
    fixture.herdr.tabAnswers.push_back(std::vector<HerdrTab>{{"t1", "Other", 1}, {"t2", "Stale", 1}});
    fixture.roster({});
    // The user names a card while the list is on its way.
    clock.advance(seconds(1));
    Records records = fixture.names();
    records["pane:new"] = {.name = "New", .tabID = "t2", .lastLabel = "New", .updatedAt = clock.now()};
    fixture.store(records);
    fixture.herdr.release();
    fixture.settle();
    const Records after = fixture.names();
    EXPECT_FALSE(after.contains("pane:old")) << "t1 shows something else";
    EXPECT_EQ(after.at("pane:new").lastLabel, "New") << "stored after the fetch began: untouched";
    EXPECT_EQ(after.at("pane:gone").lastLabel, "Gone") << "a tab herdr does not list: untouched";
}

TEST(HerdrStoredNames, KeysClaimantsAndTheNameEachCardIsShown) {
    NamesFixture fixture;
    SessionSnapshot& paned = fixture.panedCard("paned", "p1", "t-captured");
    paned.cwd = "/w/api";
    fixture.panedCard("blank-pane", "").cwd.reset();
    SessionSnapshot& chatHosted = fixture.panedCard("hosted", "p2", "t2");
    HerdrFixture::hostInTheChatApp(chatHosted);
    chatHosted.cwd = "/w/chat";
    fixture.card("virare-1", "virare");
    fixture.card("archived").archived = true;
    fixture.card("headless").entrypoint = "sdk-ts";
    fixture.card("hidden");
    fixture.app->visibility->hidden = {"hidden"};
    fixture.roster({herdrRow("p1", std::nullopt, std::nullopt)});

    EXPECT_EQ(fixture.state().cardNames().nameKey("paned"), "pane:p1");
    EXPECT_EQ(fixture.state().cardNames().nameKey("blank-pane"), "claude|") << "no folder: the bar stays";
    EXPECT_EQ(fixture.state().cardNames().nameKey("hosted"), "claude|/w/chat")
        << "the chat app's pane is not its";
    EXPECT_EQ(fixture.state().cardNames().nameKey("virare-1"), "virare-1") << "an app card's own key";

    std::map<std::string, SessionNameClaimant> claimants;
    for (auto& claimant :
         fixture.state().cardNames().claimants(fixture.state().herdr().rosterRowsBySession()))
        claimants.emplace(claimant.sessionID, claimant);
    EXPECT_EQ(claimants.at("paned").paneID, "p1");
    EXPECT_EQ(claimants.at("paned").tabID, "t-captured") << "its row names no tab: the captured one";
    EXPECT_EQ(claimants.at("hosted").tabID, std::nullopt);
    EXPECT_EQ(claimants.at("hosted").paneID, std::nullopt) << "no row, whatever it captured";
    EXPECT_TRUE(claimants.at("virare-1").keyIsTheCard);
    EXPECT_FALSE(claimants.at("archived").isActive);
    for (const char* quiet : {"headless", "hidden"}) {
        EXPECT_TRUE(claimants.at(quiet).isQuiet) << quiet;
        EXPECT_TRUE(claimants.at(quiet).isActive) << quiet;
    }
    EXPECT_FALSE(claimants.at("paned").isQuiet);

    // A card shows the name it holds, and loses it with the record.
    fixture.store({{"pane:p1", {.name = "API work", .updatedAt = fixture.app->clock.now() - hours(1)}}});
    fixture.state().herdr().rebuildSessionNameInputs(std::nullopt, fixture.defaults());
    EXPECT_EQ(fixture.cardAt("paned").userDisplayName, "API work");
    fixture.store({});
    fixture.state().herdr().rebuildSessionNameInputs(std::nullopt, fixture.defaults());
    EXPECT_EQ(fixture.cardAt("paned").userDisplayName, std::nullopt);
}

TEST(HerdrStoredNames, AnAppCardsNameMovesToItsOwnKey) {
    NamesFixture fixture;
    SessionSnapshot& virare = fixture.card("virare-1", "virare");
    virare.cwd = "/w/vm";
    virare.startTime = fixture.app->clock.now() - hours(2);
    fixture.store(
        {{"virare|/w/vm",
          {.name = "VM", .updatedAt = fixture.app->clock.now() - hours(1), .sessionID = "virare-1"}}});
    fixture.state().herdr().rebuildSessionNameInputs(std::nullopt, fixture.defaults());
    EXPECT_EQ(fixture.names().size(), 1u);
    EXPECT_TRUE(fixture.names().contains("virare-1"));
    EXPECT_EQ(fixture.cardAt("virare-1").userDisplayName, "VM");
}

} // namespace
} // namespace vidav::testing
