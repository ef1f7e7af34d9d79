// The event loop's side of the termination signals: their pipe is watched there, and a signal read from it
// quits the loop, so a SIGTERM or a Ctrl-C ends the application the way a quit request does and the shutdown
// runs once the loop has ended.
#pragma once

#include <QSocketNotifier>

#include <memory>

namespace vidav {

class TerminationSignalWatch {
public:
    /// Watches `readEnd`, the pipe `TerminationSignals::install` returned; a negative one (the signals were
    /// not routed) is said on standard error and watches nothing. Build it on the main thread.
    explicit TerminationSignalWatch(int readEnd);
    ~TerminationSignalWatch();
    TerminationSignalWatch(const TerminationSignalWatch&) = delete;
    TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace vidav
