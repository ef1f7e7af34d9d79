// A card's ages, badges, failure line, mascot glyph and rest phase.
#include "ZovirOrez/SessionList/EnglishPanelStrings.h"
#include "ZovirOrez/SessionList/SessionRest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using namespace SessionRest;

const TimePoint kRestNow = TimePoint{} + 2000h;

SessionSnapshot restCard(AgentActivity status = AgentActivity::idle, Duration inBucket = 1min) {
    SessionSnapshot card(kRestNow - 3h, VidavClock{[] { return kRestNow; }});
    card.status = status;
    card.enteredBucketAt = kRestNow - inBucket;
    return card;
}

TEST(SessionRestTests, ElapsedLabelRoundsMinutesThenHours) {
    const struct {
        Duration ago;
        const char* label;
    } cases[] = {
        {-5min, "<1m"}, // a since after now
        {0s, "<1m"},
        {29s, "<1m"},
        {30s, "1m"}, // halves round up, so half a minute is
                     // already a minute
        {45min, "45m"},
        {89min + 29s, "89m"},
        {89min + 30s, "1.5h"},
        {2h, "2h"},
        {9h + 57min, "9.9h"},
        {9h + 58min, "10h"}, // "10.0" loses its ".0"
        {10h + 30min, "11h"},
        {98h + 59min, "99h"},
        {99h, "99h+"},
        {5000h, "99h+"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elapsedLabel(kRestNow - c.ago, kRestNow), c.label) << c.ago.count();
}

TEST(SessionRestTests, TheElapsedLabelsNextChangeIsItsNextRoundingEdge) {
    // `ago` since the start, the label next changes once `changesAfter` has passed since the start (at most
    // a second later where the edge rounds either way).
    const struct {
        Duration ago;
        std::optional<Duration> changesAfter;
    } cases[] = {
        {0s, 30s},                        // "<1m" until half a minute
        {29s, 30s},                       // …
        {30s, 90s},                       // "1m" until "2m"
        {10min, 630s},                    // "10m" until "11m"
        {89min, 5370s},                   // "89m" until "1.5h"
        {2h, 7380s},                      // "2h" until "2.1h"
        {35856s, 37800s},                 // 9.96 h reads "10h" past the 10.05 h edge, until "11h" at 10.5 h
        {98h + 36min, 99h},               // "99h" until "99h+"
        {99h, std::nullopt}, {-10s, 30s}, // a start still ahead reads "<1m" until half a minute after it
    };
    for (const auto& c : cases) {
        const TimePoint since = kRestNow - c.ago;
        const auto change = elapsedLabelChangesAt(since, kRestNow);
        if (!c.changesAfter) {
            EXPECT_EQ(change, std::nullopt) << c.ago.count();
            continue;
        }
        ASSERT_TRUE(change) << c.ago.count();
        const TimePoint edge = since + *c.changesAfter;
        EXPECT_GE(*change, edge) << c.ago.count();
        EXPECT_LE(*change, edge + 1s) << c.ago.count();
        EXPECT_EQ(elapsedLabel(since, edge - 1ms), elapsedLabel(since, kRestNow)) << c.ago.count();
        EXPECT_NE(elapsedLabel(since, *change), elapsedLabel(since, kRestNow)) << c.ago.count();
    }
}

TEST(SessionRestTests, PillAndBucketLabelsGoThroughTheStrings) {
    const EnglishPanelStrings english;
    EXPECT_EQ(needsYouPillLabel(0, english), std::nullopt);
    EXPECT_EQ(needsYouPillLabel(-1, english), std::nullopt);
    EXPECT_EQ(needsYouPillLabel(1, english), "1 NEEDS YOU");
    EXPECT_EQ(needsYouPillLabel(9, english), "9 NEED YOU");
    EXPECT_EQ(needsYouPillLabel(10, english), "9+ NEED YOU");

    SessionSnapshot card = restCard(AgentActivity::working, 12min);
    EXPECT_EQ(timeInBucketLabel(card, kRestNow, english), "running 12m");
    EXPECT_EQ(timeInBucketLabel(card, kRestNow, english, kRestNow - 2h), "running 2h");
    EXPECT_EQ(sessionAgeTooltip(card, kRestNow, english), "in this state 12m \u00b7 started 3h ago");
    // A failed tombstone's clock runs from its failure.
    card.status = AgentActivity::idle;
    card.isTombstone = true;
    card.failure = FailureInfo{"crashed", std::nullopt, kRestNow - 40min};
    EXPECT_EQ(timeInBucketLabel(card, kRestNow, english), "backlog 40m");
}

TEST(SessionRestTests, BackgroundBadgeAgesByTheOldestTask) {
    SessionSnapshot card = restCard(AgentActivity::workingBackground);
    EXPECT_EQ(backgroundBadgeLabel(card, kRestNow), std::nullopt);
    card.backgroundTasks.push_back(BackgroundTask{"t1", std::nullopt, "build", kRestNow - 3min});
    EXPECT_EQ(backgroundBadgeLabel(card, kRestNow), "\u2699 bg 3m");
    // The oldest task stands in the middle, not first.
    card.backgroundTasks.push_back(BackgroundTask{"t2", std::nullopt, "serve", kRestNow - 12min});
    card.backgroundTasks.push_back(BackgroundTask{"t3", std::nullopt, "watch", kRestNow - 1min});
    std::swap(card.backgroundTasks[0], card.backgroundTasks[1]);
    std::swap(card.backgroundTasks[0], card.backgroundTasks[2]);
    EXPECT_EQ(backgroundBadgeLabel(card, kRestNow), "\u2699 bg 12m \u00d73");
}

TEST(SessionRestTests, FailureDetailAddsOnlyAHintWithText) {
    const struct {
        std::optional<std::string> hint;
        const char* detail;
    } cases[] = {
        {std::nullopt, "Rate limited"},
        {"", "Rate limited"},
        {" \t  ", "Rate limited"},
        {" \n\u2003", "Rate limited"}, // line breaks and wide spaces are blank too
        {" wait a minute ", "Rate limited \u2014  wait a minute "}, // the hint is not trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureCardDetail(FailureInfo{"Rate limited", c.hint, kRestNow}), c.detail);
}

TEST(SessionRestTests, OverlayGlyphPutsAnUnseenFailureFirstAndTheSealLast) {
    SessionSnapshot card = restCard();
    EXPECT_EQ(panelOverlayGlyph(card), std::nullopt);
    EXPECT_EQ(panelOverlayGlyph(card, true), PanelOverlayGlyph::seal);
    card.openPrompts.push_back(OpenPrompt{"q1", PromptKind::question, PromptOrigin::socket, kRestNow});
    EXPECT_EQ(panelOverlayGlyph(card, true), PanelOverlayGlyph::question);
    card.openPrompts.push_back(OpenPrompt{"p1", PromptKind::permission, PromptOrigin::socket, kRestNow});
    EXPECT_EQ(panelOverlayGlyph(card, true), PanelOverlayGlyph::permission);
    card.failure = FailureInfo{"crashed", std::nullopt, kRestNow};
    EXPECT_EQ(panelOverlayGlyph(card), PanelOverlayGlyph::failure);
    card.failureAcknowledged = true;
    EXPECT_EQ(panelOverlayGlyph(card), PanelOverlayGlyph::permission);
    EXPECT_EQ(glyphText(PanelOverlayGlyph::failure), "\u00d7");
    EXPECT_EQ(glyphText(PanelOverlayGlyph::seal), "\u2713");
}

TEST(SessionRestTests, RestPhaseFirstMatchWins) {
    const Duration threshold = 4h;
    const struct {
        const char* name;
        SessionSnapshot card;
        bool sealed;
        Duration threshold;
        std::optional<SessionRestPhase> phase;
    } cases[] = {
        {"working", restCard(AgentActivity::working, 9h), false, threshold, std::nullopt},
        {"waiting", restCard(AgentActivity::needsInput, 9h), false, threshold, std::nullopt},
        {"sealed", restCard(AgentActivity::idle, 1min), true, threshold, std::nullopt},
        {"fresh", restCard(AgentActivity::finishedFlare, 1min), false, threshold, SessionRestPhase::pending},
        {"decayed", restCard(AgentActivity::idle, 4h), false, threshold, SessionRestPhase::dormant},
        {"no threshold", restCard(AgentActivity::idle, 900h), false, 0s, SessionRestPhase::pending},
        {"negative threshold", restCard(AgentActivity::idle, 900h), false, -1h, SessionRestPhase::pending},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionRestPhase(c.card, c.sealed, kRestNow, c.threshold), c.phase) << c.name;

    SessionSnapshot virare = restCard(AgentActivity::idle, 1min);
    virare.source = "virare";
    EXPECT_EQ(sessionRestPhase(virare, false, kRestNow, 0s), SessionRestPhase::dormant);
    virare.virareAuditDriven = true;
    EXPECT_EQ(sessionRestPhase(virare, false, kRestNow, 0s), SessionRestPhase::pending);
    virare.needsYouDismissLatch = true;
    virare.enteredBucketAt = kRestNow - 900h;
    EXPECT_EQ(sessionRestPhase(virare, false, kRestNow, threshold), SessionRestPhase::pending);
    virare.manualRestPhase = SessionRestPhase::dormant;
    EXPECT_EQ(sessionRestPhase(virare, false, kRestNow, threshold), SessionRestPhase::dormant);
}

TEST(SessionRestTests, PanelTermsReadBackOnlyByTheirExactNames) {
    EXPECT_EQ(enumFromRaw<PanelTerm>("at_limit"), PanelTerm::atLimit);
    EXPECT_EQ(enumFromRaw<PanelTerm>("pending"), PanelTerm::pending);
    EXPECT_EQ(enumFromRaw<PanelTerm>("atLimit"), std::nullopt);
    EXPECT_EQ(enumFromRaw<PanelTerm>("Working"), std::nullopt);
}

} // namespace
} // namespace vidav
