#include "Vidav/Panel/CompactWings.h"

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/CreatureKeys.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/PanelStrings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace vidav::CompactWings {

namespace {

/// The ease-in-out unit curve (control points 0.42, 0 and 0.58, 1) at `x` in 0...1.
double easeInOut(double x) {
    constexpr double x1 = 0.42;
    constexpr double x2 = 0.58;
    const auto bezier = [](double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // The curve's x is monotonic in t, so bisection finds t to well below a pixel's worth of opacity.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 40; ++step) {
        const double middle = (low + high) / 2;
        (bezier(middle, x1, x2) < x ? low : high) = middle;
    }
    return bezier((low + high) / 2, 0, 1);
}

} // namespace

std::optional<std::string> candidateSessionKey(const PanelCardReads& reads,
                                               const PanelArrangement& arrangement,
                                               const std::optional<std::string>& firstDrawable) {
    if (reads.rotatingSessionId())
        return reads.rotatingSessionId();
    if (arrangement.activeSessionId())
        return arrangement.activeSessionId();
    return firstDrawable;
}

std::optional<std::string> displaySessionKey(const PanelCardReads& reads, const PanelArrangement& arrangement,
                                             const std::optional<std::string>& firstDrawable) {
    auto key = candidateSessionKey(reads, arrangement, firstDrawable);
    if (key && !reads.cards().contains(*key))
        return std::nullopt;
    return key;
}

const SessionSnapshot* displaySession(const PanelCardReads& reads, const PanelArrangement& arrangement,
                                      const std::optional<std::string>& firstDrawable) {
    const auto key = displaySessionKey(reads, arrangement, firstDrawable);
    return key ? &reads.cards().at(*key) : nullptr;
}

bool isWriting(const SessionSnapshot* display) {
    return display != nullptr &&
           (display->status == AgentActivity::working || display->status == AgentActivity::workingBackground);
}

bool isWorking(const SessionSnapshot* display) {
    return display != nullptr && display->status != AgentActivity::idle;
}

std::optional<std::string> creatureSessionKey(const PanelCardReads& reads,
                                              const std::optional<std::string>& displayKey,
                                              const std::string& mascotMode) {
    if (mascotMode == "always" || reads.activeSessionCount() <= 0)
        return std::nullopt;
    return displayKey;
}

std::string creatureIdentity(const PanelCardReads& reads, const std::optional<std::string>& displayKey,
                             const std::string& mascotMode, const CreatureCast& cast) {
    const auto sessionKey = creatureSessionKey(reads, displayKey, mascotMode);
    if (!sessionKey)
        return "idle";
    const SessionSnapshot* session =
        displayKey && reads.cards().contains(*displayKey) ? &reads.cards().at(*displayKey) : nullptr;
    const std::string source = session != nullptr ? session->source : reads.primarySource();
    const auto paneKey = session != nullptr ? creaturePaneKey(*session) : std::nullopt;
    const auto projectKey = session != nullptr ? creatureProjectKey(*session) : std::nullopt;

    std::string suffix;
    if (const auto rule = cast.resolvedRule(sessionKey, paneKey, projectKey, source)) {
        switch (rule->scope) {
        case CreatureRuleScope::session:
        case CreatureRuleScope::project:
            suffix = rule->target;
            break;
        case CreatureRuleScope::pane:
            suffix = "pane:" + rule->target;
            break;
        case CreatureRuleScope::cli:
            suffix = "cli:" + rule->target;
            break;
        }
    } else {
        switch (cast.assignmentMode()) {
        case CreatureAssignmentMode::perProject:
            suffix = projectKey.value_or(*sessionKey);
            break;
        case CreatureAssignmentMode::single:
            break;
        case CreatureAssignmentMode::perSession:
            suffix = *sessionKey;
            break;
        }
    }
    return source + "|" + suffix;
}

bool inQuietHours(const SettingsBackend& settings, int minuteOfDay) {
    if (!settings.boolean("soundEnabled").value_or(false) ||
        !settings.boolean("quietHoursEnabled").value_or(false))
        return false;
    const auto start = settings.integer("quietHoursStart").value_or(1320);
    const auto end = settings.integer("quietHoursEnd").value_or(480);
    if (start == end)
        return false;
    if (end > start)
        return start <= minuteOfDay && minuteOfDay < end;
    return minuteOfDay >= start || minuteOfDay < end;
}

std::optional<Duration> untilQuietHoursTurn(const SettingsBackend& settings, int minuteOfDay,
                                            Duration intoMinute) {
    constexpr long long minutesPerDay = 24 * 60;
    if (!settings.boolean("soundEnabled").value_or(false) ||
        !settings.boolean("quietHoursEnabled").value_or(false))
        return std::nullopt;
    const auto start = settings.integer("quietHoursStart").value_or(1320);
    const auto end = settings.integer("quietHoursEnd").value_or(480);
    if (start == end)
        return std::nullopt;
    // The reading turns only where a span starts or ends, so the nearer of the two, a day away at most.
    long long minutes = minutesPerDay;
    for (const long long edge : {start, end}) {
        const long long ahead = ((edge - minuteOfDay) % minutesPerDay + minutesPerDay) % minutesPerDay;
        minutes = std::min(minutes, ahead == 0 ? minutesPerDay : ahead);
    }
    return std::chrono::minutes(minutes) - intoMinute;
}

int localMinuteOfDay(TimePoint now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return 0;
    return local.tm_hour * 60 + local.tm_min;
}

double caretOpacity(double sampleSeconds, bool still) {
    if (still)
        return 0.7;
    double fraction = std::fmod(sampleSeconds, 1.0);
    if (fraction < 0)
        fraction += 1.0;
    const double phase = fraction < 0.5 ? fraction : 1 - fraction;
    return 0.95 - 0.87 * easeInOut(2 * phase);
}

bool countIsSecondary(const PillDisplay* pill) {
    return pill != nullptr && pill->tone == PillTone::needsYou;
}

std::string countAccessibilityLabel(const PillDisplay* pill, std::int64_t count, bool showToolStatus,
                                    const PanelStrings& strings) {
    if (!showToolStatus)
        return strings.sessionCount(static_cast<int>(count));
    if (pill != nullptr && pill->text)
        return *pill->text;
    return std::to_string(count);
}

void ToolLinger::appear(const std::optional<std::string>& tool) {
    shown_ = tool;
    lingerEnds_.reset();
}

void ToolLinger::toolChanged(const std::optional<std::string>& tool, TimePoint now) {
    if (tool) {
        shown_ = tool;
        lingerEnds_.reset();
    } else {
        lingerEnds_ = now + lingerTime;
    }
}

void ToolLinger::rotated(const std::optional<std::string>& tool) {
    appear(tool);
}

const std::optional<std::string>& ToolLinger::shown(TimePoint now) {
    if (lingerEnds_ && now >= *lingerEnds_) {
        shown_.reset();
        lingerEnds_.reset();
    }
    return shown_;
}

} // namespace vidav::CompactWings
