// The hidden-session rule, the pattern text conversions, the hidden set built on them and what the
// application reads from its settings for it.
#include "Vidav/Visibility/SessionFilters.h"
#include "Vidav/Visibility/SessionVisibility.h"

#include "../AppState/AppStateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

const TimePoint kFiltersNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17};

SessionSnapshot filterSession(const std::optional<std::string>& cwd = std::nullopt) {
    SessionSnapshot session(std::nullopt, VidavClock{[] { return kFiltersNow; }});
    session.status = AgentActivity::idle;
    session.cwd = cwd;
    return session;
}

struct FilterCase {
    std::string name;
    std::function<void(SessionSnapshot&)> shape;
    std::string patternsCSV;
    bool hideHeadless = false;
    long long returnWindowHours = 0;
    bool orphan = false;
    bool hidden = false;
};

TEST(SessionFiltersTests, EachRuleDecidesOneSession) {
    const auto inFolder = [](std::string cwd) {
        return [cwd](SessionSnapshot& session) { session.cwd = cwd; };
    };
    const auto returned = [](std::chrono::seconds quiet) {
        return [quiet](SessionSnapshot& session) {
            session.reappearedAt = kFiltersNow;
            session.lastRealInteractionAt = kFiltersNow - quiet;
        };
    };
    const auto entry = [](std::string entrypoint) {
        return [entrypoint](SessionSnapshot& session) { session.entrypoint = entrypoint; };
    };
    const std::vector<FilterCase> cases = {
        {"substring", inFolder("/Users/a/myproject/src"), "proj", false, 0, false, true},
        {"case-sensitive", inFolder("/Users/a/Proj"), "proj", false, 0, false, false},
        {"star is literal", inFolder("/tmp/x"), "/tmp/*", false, 0, false, false},
        {"star matched literally", inFolder("/tmp/*/x"), "/tmp/*", false, 0, false, true},
        {"trimmed pieces", inFolder("/srv/b"), " a , \t/srv/ ,", false, 0, false, true},
        {"only commas", inFolder("/srv/b"), " , ,", true, 0, false, false},
        {"no folder", [](SessionSnapshot&) {}, "/", false, 0, false, false},
        {"empty folder", inFolder(""), "/", false, 0, false, false},
        {"headless trimmed", entry(" sdk-cli\n"), "", true, 0, false, true},
        {"headless capitals", entry("SDK-CLI"), "", true, 0, false, false},
        {"headless shown", entry("sdk-py"), "", false, 0, false, false},
        {"window exactly", returned(std::chrono::hours(168)), "", false, 168, false, false},
        {"window and a second", returned(std::chrono::hours(168) + std::chrono::seconds(1)), "", false, 168,
         false, true},
        {"window off at 0", returned(std::chrono::hours(1000)), "", false, 0, false, false},
        {"window off below 0", returned(std::chrono::hours(1000)), "", false, -5, false, false},
        {"reappearance missing",
         [](SessionSnapshot& session) {
             session.lastRealInteractionAt = kFiltersNow - std::chrono::hours(999);
         },
         "", false, 1, false, false},
        {"orphan", [](SessionSnapshot&) {}, "", false, 0, true, true},
    };
    for (const FilterCase& row : cases) {
        SessionSnapshot session = filterSession();
        row.shape(session);
        const SessionMap sessions{{"s", session}};
        const std::set<std::string> orphans =
            row.orphan ? std::set<std::string>{"s"} : std::set<std::string>{};
        const auto hidden = SessionFilters::hiddenIds(sessions, row.patternsCSV, {}, row.hideHeadless,
                                                      row.returnWindowHours, orphans);
        EXPECT_EQ(hidden.contains("s"), row.hidden) << row.name;
    }
}

TEST(SessionFiltersTests, WaitingPinnedParkedAndStalledCardsStayWhateverElseHolds) {
    const auto exposed = [] {
        SessionSnapshot session = filterSession("/tmp/hide-me");
        session.entrypoint = "sdk-ts";
        session.reappearedAt = kFiltersNow;
        session.lastRealInteractionAt = kFiltersNow - std::chrono::hours(400);
        return session;
    };
    SessionMap sessions{{"plain", exposed()},
                        {"waiting", exposed()},
                        {"pinned", exposed()},
                        {"parked", exposed()},
                        {"stalled", exposed()}};
    sessions.at("waiting").status = AgentActivity::needsInput;
    sessions.at("parked").parked = true;
    sessions.at("stalled").limitStall = LimitStall{};
    std::set<std::string> everyone;
    for (const auto& [id, session] : sessions)
        everyone.insert(id);
    EXPECT_EQ(SessionFilters::hiddenIds(sessions, "hide-me", {"pinned"}, true, 168, everyone),
              (std::set<std::string>{"plain"}));
}

TEST(SessionFiltersTests, NoRuleAbleToHideHidesNothing) {
    SessionSnapshot headless = filterSession("/tmp");
    headless.entrypoint = "sdk-cli";
    EXPECT_TRUE(SessionFilters::hiddenIds({{"s", headless}}, " \t ", {}, false, 0, {}).empty());
}

TEST(SessionFiltersTests, PatternTextConvertsBothWays) {
    EXPECT_EQ(SessionFilters::patterns(" a , ,b,a"), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(SessionFilters::patterns("\t, ,"), std::vector<std::string>{});
    EXPECT_EQ(SessionFilters::patterns("/x y/,z"), (std::vector<std::string>{"/x y/", "z"}));
    EXPECT_EQ(SessionFilters::csv({" a ", "", "\t", "b c", "a"}), "a,b c,a");
    EXPECT_EQ(SessionFilters::csv({}), "");
    EXPECT_EQ(SessionFilters::csv(SessionFilters::patterns(" p , q ")), "p,q");
}

TEST(SessionVisibilityTests, ResolutionRowsStayAndArchivedCardsNotWaitingHide) {
    SessionMap sessions{{"cooling", filterSession("/w/hide")},    {"filtered", filterSession("/w/hide")},
                        {"archived", filterSession("/w")},        {"archivedPinned", filterSession("/w")},
                        {"archivedWaiting", filterSession("/w")}, {"plain", filterSession("/w")}};
    sessions.at("archived").archived = true;
    sessions.at("archivedPinned").archived = true;
    sessions.at("archivedWaiting").archived = true;
    sessions.at("archivedWaiting").status = AgentActivity::needsInput;
    HiddenSessionInputs inputs;
    inputs.patternsCSV = "hide";
    inputs.pinnedIds = {"archivedPinned"};
    inputs.resolutionIds = {"cooling"};
    SessionVisibility visibility;
    EXPECT_EQ(visibility.hiddenSessionIds(sessions, inputs),
              (std::set<std::string>{"filtered", "archived", "archivedPinned"}));
}

TEST(SessionVisibilityTests, TheApplicationReadsTheRuleFromItsSettings) {
    testing::AppStateFixture fixture(
        [](AppStateServices& services) { services.visibility = std::make_shared<SessionVisibility>(); });
    fixture.addCard("project").cwd = "/Users/a/myproject/src";
    fixture.addCard("other").cwd = "/Users/a/Proj";
    fixture.addCard("headless").entrypoint = "sdk-cli";
    auto& returning = fixture.addCard("returning");
    returning.reappearedAt = kFiltersNow;
    returning.lastRealInteractionAt = kFiltersNow - std::chrono::hours(200);

    // Headless runs are hidden and the return window is a week unless the settings say otherwise.
    EXPECT_EQ(fixture.state->hiddenSessionIds(), (std::set<std::string>{"headless", "returning"}));

    fixture.settings.setValue("hiddenSessionCwdPatterns", JSONValue("proj"));
    fixture.settings.setValue("showHeadlessRuns", JSONValue(true));
    fixture.settings.setValue("returnWindowHours", JSONValue(0));
    EXPECT_EQ(fixture.state->hiddenSessionIds(), (std::set<std::string>{"project"}));
}

} // namespace
} // namespace vidav
