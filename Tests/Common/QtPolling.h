// A bounded wait on a real process or bus for tests under a Qt application: Qt's events run until a
// condition holds.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace vidav::testing {

/// Runs Qt's events until `condition` holds, for at most `limitMs`; whether it came to hold.
inline bool runEventsUntil(const std::function<bool()>& condition, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace vidav::testing
