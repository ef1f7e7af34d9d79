#include "ZovirOrez/SessionList/SessionRest.h"

#include "ZovirOrez/SessionList/PanelGroups.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace vidav::SessionRest {

std::string elapsedLabel(TimePoint since, TimePoint now) {
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - since).count());
    const auto minutes = static_cast<long long>(std::round(seconds / 60.0));
    if (minutes == 0)
        return "<1m";
    if (minutes < 90)
        return std::to_string(minutes) + "m";
    const double hours = seconds / 3600.0;
    if (hours >= 99.0)
        return "99h+";
    if (hours < 10.0) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", hours);
        std::string label(text);
        if (label.ends_with(".0"))
            label.resize(label.size() - 2);
        return label + "h";
    }
    return std::to_string(static_cast<long long>(std::round(hours))) + "h";
}

namespace {

/// Where the label's next rounding edge lies after `seconds` since its start, by the rules above; absent past
/// the last one.
std::optional<double> nextElapsedEdge(double seconds) {
    constexpr double minuteSteps = 89.5 * 60;
    constexpr double tenthHourSteps = 10 * 3600;
    constexpr double lastEdge = 99 * 3600;
    if (seconds < minuteSteps)
        return (std::floor(seconds / 60 + 0.5) + 0.5) * 60;
    if (seconds < tenthHourSteps)
        return (std::floor(seconds / 360 + 0.5) + 0.5) * 360;
    if (seconds < lastEdge)
        return std::min((std::floor(seconds / 3600 + 0.5) + 0.5) * 3600, lastEdge);
    return std::nullopt;
}

} // namespace

std::optional<TimePoint> elapsedLabelChangesAt(TimePoint since, TimePoint now) {
    const std::string shown = elapsedLabel(since, now);
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - since).count());
    // An edge whose label rounds the same way (9.95 h reads "10h" on both sides) is passed for the next one.
    for (auto edge = nextElapsedEdge(seconds); edge; edge = nextElapsedEdge(*edge + 1)) {
        const TimePoint at =
            since + std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(*edge));
        for (const TimePoint candidate : {at, at + std::chrono::seconds(1)})
            if (candidate > now && elapsedLabel(since, candidate) != shown)
                return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> needsYouPillLabel(int pinnedCount, const PanelStrings& strings) {
    if (pinnedCount < 1)
        return std::nullopt;
    if (pinnedCount == 1)
        return strings.needsYouPill("1", false);
    return strings.needsYouPill(pinnedCount >= 10 ? "9+" : std::to_string(pinnedCount), true);
}

std::string timeInBucketLabel(const SessionSnapshot& session, TimePoint now, const PanelStrings& strings,
                              std::optional<TimePoint> reference) {
    return strings.timeInBucket(bucket(session.status),
                                elapsedLabel(reference.value_or(panelClockReference(session)), now));
}

std::string sessionAgeTooltip(const SessionSnapshot& session, TimePoint now, const PanelStrings& strings,
                              std::optional<TimePoint> reference) {
    return strings.sessionAge(elapsedLabel(reference.value_or(panelClockReference(session)), now),
                              elapsedLabel(session.startTime, now));
}

std::optional<std::string> backgroundBadgeLabel(const SessionSnapshot& session, TimePoint now) {
    const auto& tasks = session.backgroundTasks;
    if (tasks.empty())
        return std::nullopt;
    const auto oldest = std::min_element(
        tasks.begin(), tasks.end(), [](const auto& a, const auto& b) { return a.startedAt < b.startedAt; });
    std::string label = "\u2699 bg " + elapsedLabel(oldest->startedAt, now);
    if (tasks.size() >= 2)
        label += " \u00d7" + std::to_string(tasks.size());
    return label;
}

std::string failureCardDetail(const FailureInfo& failure) {
    const bool blank = !failure.recoveryHint || !trimmedNonEmpty(*failure.recoveryHint);
    return blank ? failure.reason : failure.reason + " \u2014 " + *failure.recoveryHint;
}

std::optional<PanelOverlayGlyph> panelOverlayGlyph(const SessionSnapshot& session, bool sealed) {
    if (session.holdsUnseenFailure())
        return PanelOverlayGlyph::failure;
    const auto prompt = session.displayedPromptKind();
    if (prompt == PromptKind::permission)
        return PanelOverlayGlyph::permission;
    if (prompt == PromptKind::question)
        return PanelOverlayGlyph::question;
    return sealed ? std::optional(PanelOverlayGlyph::seal) : std::nullopt;
}

std::optional<SessionRestPhase> sessionRestPhase(const SessionSnapshot& session, bool sealed, TimePoint now,
                                                 Duration threshold) {
    if (session.status == AgentActivity::working || session.status == AgentActivity::workingBackground ||
        session.status == AgentActivity::needsInput || sealed)
        return std::nullopt;
    if (session.manualRestPhase)
        return session.manualRestPhase;
    if (session.needsYouDismissLatch)
        return SessionRestPhase::pending;
    if (session.showsVirarePresenceChip())
        return SessionRestPhase::dormant;
    if (threshold <= Duration::zero())
        return SessionRestPhase::pending;
    return now - session.enteredBucketAt >= threshold ? SessionRestPhase::dormant : SessionRestPhase::pending;
}

} // namespace vidav::SessionRest
