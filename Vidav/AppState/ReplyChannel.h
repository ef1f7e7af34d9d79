// The reply a held hook connection is owed: one answer, whichever copy of its request gives it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vidav {

/// A one-shot channel for the reply bytes of one held hook connection. Copies share one state: the first
/// `resume`, from any copy and any thread, delivers; every later one does nothing, so a connection is never
/// answered twice.
class ReplyChannel {
public:
    /// Receives the reply bytes, once, on the thread that resumes.
    using Delivery = std::function<void(std::string)>;

    explicit ReplyChannel(Delivery deliver);

    /// Hands `bytes` to the delivery when nothing has answered yet. False (and nothing delivered) when the
    /// channel was already resumed.
    bool resume(std::string bytes) const;
    bool isAnswered() const;

private:
    struct State {
        std::atomic<bool> answered = false;
        Delivery deliver;
    };
    std::shared_ptr<State> state_;
};

} // namespace vidav
