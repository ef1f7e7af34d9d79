// The wings' decisions, from a real AppState moved by hook payloads through the real status driver.
#include "Vidav/Panel/CompactWings.h"

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/CreatureKeys.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include "PanelHookScenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vidav {
namespace {

TEST(CompactWingsTests, ARotatingSessionThatIsGoneLeavesNoDisplaySessionEvenWithAnotherActive) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("s1", "Read");
    scenario.working("s2", "Edit");
    state.completions().startRotationIfNeeded();
    const auto rotating = state.panel().rotatingSessionId();
    ASSERT_TRUE(rotating);
    EXPECT_EQ(CompactWings::displaySessionKey(state.panel(), state.panel()), rotating);
    ASSERT_NE(CompactWings::displaySession(state.panel(), state.panel()), nullptr);
    EXPECT_TRUE(CompactWings::isWriting(CompactWings::displaySession(state.panel(), state.panel())));

    state.updateSessions([&](SessionMap& sessions) { sessions.erase(*rotating); });
    ASSERT_EQ(state.panel().rotatingSessionId(), rotating);
    ASSERT_GT(state.activeSessionCount(), 0);
    EXPECT_FALSE(CompactWings::displaySessionKey(state.panel(), state.panel()));
    EXPECT_EQ(CompactWings::displaySession(state.panel(), state.panel()), nullptr);
    EXPECT_FALSE(CompactWings::isWriting(nullptr));
    EXPECT_FALSE(CompactWings::isWorking(nullptr));
    const CreatureCast cast([&]() -> SettingsBackend& { return scenario.settings; });
    const auto identity = CompactWings::creatureIdentity(
        state.panel(), CompactWings::displaySessionKey(state.panel(), state.panel()), "atRest", cast);
    EXPECT_EQ(identity, "idle");
}

TEST(CompactWingsTests, WithoutRotationTheActiveThenTheFirstDrawableSessionIsShown) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    EXPECT_FALSE(CompactWings::displaySessionKey(state.panel(), state.panel(), "s9"))
        << "a key counts only with its card";
    scenario.start("s1");
    EXPECT_EQ(CompactWings::displaySessionKey(state.panel(), state.panel(), "s1"), "s1");
    scenario.working("s2");
    EXPECT_EQ(CompactWings::displaySessionKey(state.panel(), state.panel(), "s1"), "s2")
        << "the active session comes first";
    EXPECT_TRUE(CompactWings::isWorking(CompactWings::displaySession(state.panel(), state.panel())));
}

TEST(CompactWingsTests, TheCreatureFollowsTheRuleScopeOrTheAssignmentMode) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    scenario.working("s1");
    const std::optional<std::string> key = "s1";
    const SessionSnapshot& card = state.cards().at("s1");
    const auto project = creatureProjectKey(card);
    ASSERT_TRUE(project);
    // The casting's own rules and stored mode.
    InMemorySettingsBackend settings;
    std::optional<CreatureCast> cast;
    cast.emplace([&]() -> SettingsBackend& { return settings; });
    // The cast reads the stored mode when it is made, and its rules back from the same store.
    const auto mode = [&](const char* stored) {
        return [&settings, &cast, stored] {
            settings.setValue(CreatureCast::assignmentModeKey, JSONValue(stored));
            cast.emplace([&]() -> SettingsBackend& { return settings; });
        };
    };
    const auto fixed = [&](CreatureRuleScope scope, std::string target, const char* species) {
        return [&cast, scope, target, species] {
            cast->setRuleClearingOutranked(
                {scope, target, CreatureRuleAssignment::fixed, std::string(species), std::nullopt, {}},
                "other", std::nullopt, std::nullopt);
        };
    };
    struct Case {
        std::function<void()> arrange;
        std::string identity;
    };
    // Each case adds to the ones before it.
    const std::vector<Case> cases{
        {mode("single"), "claude|"},
        {mode("everyone"), "claude|" + *project}, // a stored text that names no mode counts as per project
        {mode("perSession"), "claude|s1"},
        {[&] {
             mode("single")();
             fixed(CreatureRuleScope::cli, "claude", "ansa")();
         },
         "claude|cli:claude"},
        {fixed(CreatureRuleScope::project, *project, "bell"), "claude|" + *project},
        // A session rule naming a species no collection has (an old or hand-edited setting) decides nothing,
        // and the broader rules behind it are not asked: the mode decides.
        {fixed(CreatureRuleScope::session, "s1", "comet"), "claude|"},
        {fixed(CreatureRuleScope::session, "s1", "pindle"), "claude|s1"},
    };
    for (const Case& c : cases) {
        c.arrange();
        SCOPED_TRACE(c.identity);
        EXPECT_EQ(CompactWings::creatureIdentity(state.panel(), key, "atRest", *cast), c.identity);
        EXPECT_EQ(CompactWings::creatureIdentity(state.panel(), key, "always", *cast), "idle");
    }

    scenario.stop("s1");
    ASSERT_EQ(state.activeSessionCount(), 0);
    EXPECT_EQ(CompactWings::creatureIdentity(state.panel(), key, "atRest", *cast), "idle")
        << "at rest the zidize shows its own creature";
}

TEST(CompactWingsTests, QuietHoursSpanMidnightAndNeedSoundOn) {
    InMemorySettingsBackend settings;
    settings.setValue("soundEnabled", true);
    settings.setValue("quietHoursEnabled", true);
    struct Case {
        int minute;
        bool quiet;
    };
    for (const Case& c : {Case{23 * 60 + 30, true}, Case{7 * 60 + 59, true}, Case{8 * 60, false},
                          Case{21 * 60 + 59, false}, Case{22 * 60, true}, Case{0, true}}) {
        SCOPED_TRACE(c.minute);
        EXPECT_EQ(CompactWings::inQuietHours(settings, c.minute), c.quiet);
    }
    settings.setValue("quietHoursStart", 540);
    settings.setValue("quietHoursEnd", 600);
    EXPECT_TRUE(CompactWings::inQuietHours(settings, 540));
    EXPECT_FALSE(CompactWings::inQuietHours(settings, 600));
    settings.setValue("quietHoursEnd", 540);
    EXPECT_FALSE(CompactWings::inQuietHours(settings, 540)) << "equal start and end is never quiet";
    settings.setValue("quietHoursEnd", 600);
    settings.setValue("soundEnabled", false);
    EXPECT_FALSE(CompactWings::inQuietHours(settings, 560)) << "without sound there is nothing to quieten";
}

TEST(CompactWingsTests, QuietHoursWakeThePanelOnlyAtTheirNextTurnAndNotAtAllWhenOff) {
    using namespace std::chrono_literals;
    InMemorySettingsBackend settings;
    EXPECT_EQ(CompactWings::untilQuietHoursTurn(settings, 21 * 60, 0s), std::nullopt) << "off by default";
    settings.setValue("soundEnabled", true);
    settings.setValue("quietHoursEnabled", true);
    // 22:00 to 08:00 as registered.
    struct Case {
        int minute;
        Duration into;
        Duration until;
    };
    for (const Case& c :
         {Case{21 * 60 + 59, 15s, 45s}, Case{22 * 60, 0s, 10h}, Case{23 * 60 + 30, 0s, 8h + 30min},
          Case{7 * 60 + 59, 59s, 1s}, Case{8 * 60, 0s, 14h}, Case{0, 0s, 8h}}) {
        SCOPED_TRACE(c.minute);
        const auto until = CompactWings::untilQuietHoursTurn(settings, c.minute, c.into);
        ASSERT_TRUE(until);
        EXPECT_EQ(*until, c.until);
        // The reading does turn there, and not a minute before.
        const int turn =
            (c.minute + static_cast<int>(std::chrono::ceil<std::chrono::minutes>(*until + c.into).count())) %
            (24 * 60);
        EXPECT_NE(CompactWings::inQuietHours(settings, turn), CompactWings::inQuietHours(settings, c.minute));
        EXPECT_EQ(CompactWings::inQuietHours(settings, (turn + 24 * 60 - 1) % (24 * 60)),
                  CompactWings::inQuietHours(settings, c.minute));
    }
    settings.setValue("quietHoursEnd", 22 * 60);
    EXPECT_EQ(CompactWings::untilQuietHoursTurn(settings, 21 * 60, 0s), std::nullopt)
        << "an empty span never turns";
    settings.setValue("quietHoursEnd", 8 * 60);
    settings.setValue("soundEnabled", false);
    EXPECT_EQ(CompactWings::untilQuietHoursTurn(settings, 21 * 60, 0s), std::nullopt);
}

TEST(CompactWingsTests, TheCaretFadesOutAndBackEverySecondAndRestsWhenStill) {
    EXPECT_DOUBLE_EQ(CompactWings::caretOpacity(12.3, true), 0.7);
    EXPECT_NEAR(CompactWings::caretOpacity(40.0, false), 0.95, 1e-9);
    EXPECT_NEAR(CompactWings::caretOpacity(40.5, false), 0.08, 1e-6);
    EXPECT_NEAR(CompactWings::caretOpacity(40.25, false), 0.515, 1e-6) << "half way at a quarter second";
    EXPECT_NEAR(CompactWings::caretOpacity(40.1, false), CompactWings::caretOpacity(40.9, false), 1e-9);
    EXPECT_NEAR(CompactWings::caretOpacity(-0.25, false), CompactWings::caretOpacity(0.75, false), 1e-9);
    // The curve eases: slow near the ends, so a tenth of a second in has dimmed less than a tenth of the way.
    EXPECT_GT(CompactWings::caretOpacity(40.05, false), 0.95 - 0.087);
}

TEST(CompactWingsTests, AToolLingersTwoSecondsUnlessReplaced) {
    const TimePoint start{};
    CompactWings::ToolLinger linger;
    linger.appear("Bash");
    linger.toolChanged(std::nullopt, start);
    EXPECT_EQ(linger.shown(start + std::chrono::milliseconds(1999)), "Bash");
    EXPECT_EQ(linger.shown(start + std::chrono::seconds(2)), std::nullopt);

    linger.toolChanged("Read", start);
    linger.toolChanged(std::nullopt, start + std::chrono::seconds(1));
    linger.toolChanged("Edit", start + std::chrono::milliseconds(1500));
    EXPECT_EQ(linger.shown(start + std::chrono::seconds(10)), "Edit") << "a new tool cancels the linger";

    linger.toolChanged(std::nullopt, start + std::chrono::seconds(10));
    linger.rotated(std::nullopt);
    EXPECT_EQ(linger.shown(start + std::chrono::seconds(10)), std::nullopt)
        << "a rotation shows its tool at once";
    EXPECT_FALSE(linger.lingerEnds());
}

TEST(CompactWingsTests, TheCountDimsOnlyWhileSomethingNeedsTheUser) {
    const PillDisplay quiet{"2 working", PillTone::quiet};
    const PillDisplay needsYou{"1 NEEDS YOU", PillTone::needsYou};
    EXPECT_FALSE(CompactWings::countIsSecondary(nullptr));
    EXPECT_FALSE(CompactWings::countIsSecondary(&quiet));
    EXPECT_TRUE(CompactWings::countIsSecondary(&needsYou));
}

TEST(CompactWingsTests, TheCountSpeaksThePillOrTheSessionCount) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    const L10nPanelStrings strings;
    scenario.working("s1");
    scenario.working("s2");
    const PillDisplay pill = state.collapsedPill(scenario.clock.now());
    ASSERT_TRUE(pill.text) << "two working sessions say so";
    EXPECT_EQ(CompactWings::countAccessibilityLabel(&pill, state.totalSessionCount(), true, strings),
              *pill.text);
    const PillDisplay empty;
    EXPECT_EQ(CompactWings::countAccessibilityLabel(&empty, 2, true, strings), "2");
    EXPECT_EQ(CompactWings::countAccessibilityLabel(nullptr, 2, true, strings), "2");
    EXPECT_EQ(CompactWings::countAccessibilityLabel(&pill, 2, false, strings), strings.sessionCount(2));
}

} // namespace
} // namespace vidav
