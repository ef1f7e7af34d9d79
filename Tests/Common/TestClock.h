// The one clock tests hand to the code under test: it stands still until the test sets or moves it.
#pragma once

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Time.h"

#include <memory>

namespace vidav::testing {

/// A settable time read through a `VidavClock`. Copies, and the clocks they hand out, share one time, so a
/// test keeps the TestClock and moves the time under the code it tests. With a step, every read returns the
/// time and then moves it on by the step, so successive stamps tell which read made them; reads through
/// the clock are counted, `now()` is not.
class TestClock {
public:
    explicit TestClock(TimePoint start, Duration stepPerRead = Duration::zero())
        : state_(std::make_shared<State>(State{start, stepPerRead, 0})) {}

    VidavClock clock() const {
        return VidavClock{[state = state_] {
            ++state->reads;
            const TimePoint read = state->now;
            state->now += state->step;
            return read;
        }};
    }

    /// The time the next read returns.
    TimePoint now() const { return state_->now; }
    void set(TimePoint time) { state_->now = time; }
    void advance(Duration by) { state_->now += by; }
    /// How many times the clocks handed out were read.
    int reads() const { return state_->reads; }

private:
    struct State {
        TimePoint now;
        Duration step;
        int reads;
    };
    std::shared_ptr<State> state_;
};

} // namespace vidav::testing
