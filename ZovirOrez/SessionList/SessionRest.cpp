#include "ZovirOrez/SessionList/SessionRest.h"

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

std::optional<SessionRestPhase> sessionRestPhase(const SessionSnapshot& session, bool sealed, TimePoint now,
                                                 Duration threshold) {
    if (session.status == AgentActivity::working || session.status == AgentActivity::workingBackground ||
        session.status == AgentActivity::needsInput || sealed)
        return std::nullopt;
    if (session.manualRestPhase)
        return session.manualRestPhase;
    if (session.needsYouDismissLatch)
        return SessionRestPhase::pending;
    if (session.source == "virare" && !session.virareAuditDriven)
        return SessionRestPhase::dormant;
    if (threshold <= Duration::zero())
        return SessionRestPhase::pending;
    return now - session.enteredBucketAt >= threshold ? SessionRestPhase::dormant : SessionRestPhase::pending;
}

} // namespace vidav::SessionRest
